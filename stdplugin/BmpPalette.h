// The colour table of a palette BMP, made whole before stb_image reads it.
#pragma once

#include <cstdint>
#include <vector>

#include "util/ByteView.h"

// stb_image 2.27 fills its stack colour table only with the entries it
// counts between the header and the pixel offset (for the 12-byte header,
// four fewer than there are), then colours every pixel index from that
// table: an index past them picked up whatever the stack held. A table
// shorter than the depth allows is legal.

// False for a palette BMP without room for one entry before its pixels.
bool BmpPaletteIsSound(ByteView bmp);

// False for a BMP whose pixels would start past the end of its bytes. stb
// moves its read pointer on to the pixel offset without a bound, which in a
// 32-bit process can wrap it round to anywhere.
bool BmpPixelsStartInside(ByteView bmp);

// The file with zeros put in before its pixels, the pixel offset moved on
// by as much, so that stb reads the whole table and an entry for every
// index of the depth: those the file lacks are black. Empty when stb reads
// a full table from the file as it is, or it has no table.
std::vector<uint8_t> BmpWithFullPalette(ByteView bmp);
