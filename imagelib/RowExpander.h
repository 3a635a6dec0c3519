// Turns one source row of any understood depth into 8-bit channels:
// blue, green, red per pixel, or one grey (the palette entry's green) byte.
#pragma once

#include <cstdint>

#include "imagelib/Dib.h"

class RowExpander {
 public:
  enum class From555 { Shift, Rounded };  // (c << 3) or floor((255c + 16) / 31)

  RowExpander(const Dib& source, bool grey, From555 mode);
  // Writes width × channels() bytes; false for a depth it cannot read.
  bool Expand(uint32_t y, uint8_t* out) const;
  int channels() const { return grey_ ? 1 : 3; }
  bool supported() const;

 private:
  const Dib& source_;
  bool grey_;
  DibColour table_[256];
  uint8_t level5_[32];
};
