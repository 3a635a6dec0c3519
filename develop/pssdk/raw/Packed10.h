// The older uncompressed form: 10-bit values, most significant bit first, in
// a stream of little-endian 16-bit words, row after row without padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "develop/pssdk/raw/CfaImage.h"
#include "develop/pssdk/raw/RawDamage.h"
#include "develop/pssdk/raw/RawProgressTicker.h"
#include "util/ByteView.h"

// Rows must fill whole words: width a multiple of 8.
bool Packed10Fits(uint32_t width, uint32_t height);
size_t Packed10Size(uint32_t width, uint32_t height);
// Fewest bytes of a record cut short that still decode: one row, and a
// sixteenth of the frame, so that a tiny record cannot size a huge frame.
size_t Packed10ShortestRecord(uint32_t width, uint32_t height);

// A record shorter than the frame gives the rows it holds whole; the others
// go into damage. Throws psCException(kRawDataCorrupt) below the shortest
// record.
void DecodePacked10(ByteView record, CfaImage& image, RawProgressTicker& ticker, RawDamage* damage);
// Rows the record holds whole.
uint32_t Packed10Rows(size_t recordSize, uint32_t width, uint32_t height);
// count rows from first on (all held by the record) into out.
void DecodePacked10Rows(ByteView record, uint32_t width, uint32_t first, uint32_t count,
                        uint16_t* out);
std::vector<uint8_t> EncodePacked10(const CfaImage& image);
