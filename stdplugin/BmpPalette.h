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

// The file with zeros put in before its pixels, the pixel offset moved on
// by as much, so that stb reads the whole table and an entry for every
// index of the depth: those the file lacks are black. Empty when stb reads
// a full table from the file as it is, or it has no table.
std::vector<uint8_t> BmpWithFullPalette(ByteView bmp);
