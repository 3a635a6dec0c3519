// Packed DIBs in global memory: the form bitmaps take between the host,
// this plug-in and the decoder plug-ins.
#pragma once

#include <windows.h>

#include <memory>

#include "imagelib/Dib.h"

// Fixed block of header, colour count entries and pixels; null when it cannot
// be allocated. The caller owns it.
HGLOBAL ToPackedDib(const Dib& dib);

// Takes the block over: the Dib keeps it locked and frees it when destroyed.
// Null (and the block freed) when it is shorter than its header says.
std::unique_ptr<Dib> DibFromPackedDib(HGLOBAL block);
