/*
 * Unpacks rows through two tables filled once in the constructor: a copy of the palette and the 32
 * levels of a 5-bit channel. The Dib is held by reference and must outlive the expander. Expand
 * does not check y or the size of out, so both are up to the caller.
 */
#include "imagelib/RowExpander.h"

#include <cstring>

RowExpander::RowExpander(const Dib& source, bool grey, From555 mode)
    : source_(source), grey_(grey) {
  // A palette can be shorter than the depth can index; the zeroed rest turns such pixels black
  // instead of reading undefined bytes.
  std::memset(table_, 0, sizeof(table_));
  if (!source.empty() && source.bitCount() <= 8)
    std::memcpy(table_, source.colours(), 4 * size_t(source.tableEntries()));
  // Level 31 becomes 248 with Shift but 255 with Rounded; level 16 becomes 128 or 132.
  for (uint32_t c = 0; c < 32; ++c)
    level5_[c] = mode == From555::Shift ? uint8_t(c << 3) : uint8_t((255 * c + 16) / 31);
}

bool RowExpander::supported() const {
  switch (source_.bitCount()) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      return true;
    default:
      return false;
  }
}

bool RowExpander::Expand(uint32_t y, uint8_t* out) const {
  const uint8_t* p = source_.row(y);
  const uint32_t w = source_.width();
  const uint32_t bits = source_.bitCount();
  if (bits <= 8) {
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t index;
      if (bits == 8)
        index = p[x];
      else if (bits == 4)
        index = (p[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
      else if (bits == 1)
        index = (p[x >> 3] >> (7 - (x & 7))) & 1;
      else
        return false;
      const DibColour& c = table_[index];
      if (grey_) {
        out[x] = c.green;
      } else {
        out[3 * x] = c.blue;
        out[3 * x + 1] = c.green;
        out[3 * x + 2] = c.red;
      }
    }
    return true;
  }
  // Grey output is made only from a palette, so deeper rows are refused.
  if (grey_) return false;
  switch (bits) {
    case 16:
      for (uint32_t x = 0; x < w; ++x) {
        // Blue sits in the low five bits and bit 15 is ignored: 0x7C00 is full red.
        uint32_t v = uint32_t(p[2 * x]) | (uint32_t(p[2 * x + 1]) << 8);
        out[3 * x] = level5_[v & 31];
        out[3 * x + 1] = level5_[(v >> 5) & 31];
        out[3 * x + 2] = level5_[(v >> 10) & 31];
      }
      return true;
    case 24:
      std::memcpy(out, p, size_t(w) * 3);
      return true;
    case 32:
      for (uint32_t x = 0; x < w; ++x) {
        out[3 * x] = p[4 * x];
        out[3 * x + 1] = p[4 * x + 1];
        out[3 * x + 2] = p[4 * x + 2];
      }
      return true;
    default:
      return false;
  }
}
