// A JPEG's tables as its scans use them, checked before stb_image decodes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/ByteView.h"

// False when a scan uses a Huffman or quantisation table that no segment
// before it defined. stb_image 2.27 never clears its table memory, so such
// a scan decodes with whatever was left there, and its Huffman decoder can
// then index far past a table's 256 symbols.
bool JpegScansHaveTheirTables(ByteView jpeg);

// Where entropy-coded data may end: the offsets of FF bytes followed by
// none of 00, FF and the restarts, in order, as a walk over every FF byte
// finds them; all of them, or (not complete) the first ones.
struct JpegDataEnds {
  static constexpr size_t kCapacity = 64;
  size_t at[kCapacity];
  size_t count = 0;
  bool complete = true;
  // Whether FF then next ends the data.
  static bool Ends(uint8_t next) {
    return next != 0 && next != 0xFF && (next < 0xD0 || next > 0xD7);
  }
  void Add(size_t offset) {
    if (count == kCapacity) complete = false;
    if (complete) at[count++] = offset;
  }
};

// The same with the ends known, so that the data is not walked again.
bool JpegScansHaveTheirTables(ByteView jpeg, const JpegDataEnds& ends);
