// Packed DIBs in global memory: the form bitmaps take between the host,
// this plug-in and the decoder plug-ins.
#pragma once

#include <windows.h>

#include <memory>

#include "imagelib/Dib.h"

// Fixed block of header, colour count entries and pixels; null when it cannot
// be allocated. The caller owns it.
HGLOBAL ToPackedDib(const Dib& dib);

// The block a Dib from DibFromPackedDib wraps, unlocked and handed over when
// it is exactly the packed form ToPackedDib would make of it (fixed memory,
// 40-byte header, no colour table, nothing after the pixels): the copy is
// then saved. Null, and the Dib unchanged, otherwise.
HGLOBAL TakePackedDib(Dib& dib);

// A new Dib laid out in a fixed block as ToPackedDib would write it (the
// header of Dib::Create, the bits' colour table cleared, pixels not
// cleared), so that TakePackedDib can hand the block on once the pixels are
// in. Null when colourCount exceeds that table, the sizes overflow or memory
// runs out.
std::unique_ptr<Dib> CreatePackedDib(int32_t width, int32_t height, uint16_t bits,
                                     uint32_t colourCount);

// Takes the block over: the Dib keeps it locked and frees it when destroyed.
// Null (and the block freed) when it is shorter than its header says.
std::unique_ptr<Dib> DibFromPackedDib(HGLOBAL block);
