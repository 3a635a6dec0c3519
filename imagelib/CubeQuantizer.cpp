/*
 * Splits each colour component into a few even levels and numbers the combinations, so that a
 * palette index is the sum of three table lookups. Init picks the level counts and fills the
 * tables; it must succeed before a row is mapped, with at most 256 colours wanted, since indices
 * are stored as bytes. MapDiffused also changes errors_, so it needs the rows in order from 0 and
 * a new Init before another image.
 */
#include "imagelib/CubeQuantizer.h"

#include <cstring>

#include "imagelib/DitherMatrices.h"

namespace {
const uint8_t* const kMatrixOf[3] = {kDitherM0, kDitherM1, kDitherM2};  // blue, green, red

inline int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
}  // namespace

bool CubeQuantizer::Init(uint32_t c, uint32_t width) {
  width_ = width;
  // The general rule would stop at 6 × 6 × 6 = 216 here, while 5 × 8 × 6 uses all 240.
  if (c == 240) {
    levels_[0] = 5;
    levels_[1] = 8;
    levels_[2] = 6;
  } else {
    uint32_t n = 1;
    while ((n + 1) * (n + 1) * (n + 1) <= c) ++n;
    if (n < 2) return false;
    levels_[0] = levels_[1] = levels_[2] = n;
    // For c = 256 the search gives 6 levels each; green grows to 7 (252 colours), red at 7 would
    // need 294, so the loop stops.
    for (int comp : {1, 2, 0}) {  // green, red, blue
      uint32_t grown[3] = {levels_[0], levels_[1], levels_[2]};
      ++grown[comp];
      if (grown[0] * grown[1] * grown[2] > c) break;
      levels_[comp] = grown[comp];
    }
  }
  // Levels 6, 7, 6 give strides 42, 6, 1 and a highest index of 210 + 36 + 5 = 251.
  strides_[2] = 1;
  strides_[1] = levels_[2];
  strides_[0] = levels_[1] * levels_[2];
  for (int comp = 0; comp < 3; ++comp) {
    const int n1 = int(levels_[comp]) - 1;
    map_[comp].resize(levels_[comp]);
    for (int j = 0; j <= n1; ++j) map_[comp][size_t(j)] = uint8_t((j * 255 + n1 / 2) / n1);
    index_[comp].resize(256 + 2 * 255);
    int j = 0;
    // With 6 levels the first limit is (255 + 5) / 10 = 26, so 26 stays at level 0 and 27 goes to
    // level 1. The range beyond 0..255 leaves room for the dither offsets added below.
    for (int v = -255; v <= 510; ++v) {
      while (j < n1 && v > ((2 * j + 1) * 255 + n1) / (2 * n1)) ++j;
      index_[comp][size_t(v + 255)] = uint16_t(uint32_t(j) * strides_[comp]);
    }
  }
  ordered_.resize(64 * 3 * 256);
  for (int cell = 0; cell < 64; ++cell)
    for (int comp = 0; comp < 3; ++comp) {
      const int n1 = int(levels_[comp]) - 1;
      const int offset = ((65 - 2 * kMatrixOf[comp][cell]) * 255) / (130 * n1);
      for (int v = 0; v < 256; ++v)
        ordered_[size_t((cell * 3 + comp) * 256 + v)] = uint8_t(Index(comp, v + offset));
    }
  errors_.assign(size_t(width + 2) * 3 * 2, 0);
  return true;
}

// Uses the same strides as the lookup tables, so entry numbers match mapped indices; table needs
// room for colours() entries.
void CubeQuantizer::FillTable(DibColour* table) const {
  for (uint32_t b = 0; b < levels_[0]; ++b)
    for (uint32_t g = 0; g < levels_[1]; ++g)
      for (uint32_t r = 0; r < levels_[2]; ++r) {
        DibColour& e = table[b * strides_[0] + g * strides_[1] + r];
        e = DibColour{map_[0][b], map_[1][g], map_[2][r], 0};
      }
}

void CubeQuantizer::MapPlain(const uint8_t* bgr, uint8_t* out) const {
  for (uint32_t x = 0; x < width_; ++x, bgr += 3)
    out[x] = uint8_t(Index(0, bgr[0]) + Index(1, bgr[1]) + Index(2, bgr[2]));
}

void CubeQuantizer::MapOrdered(const uint8_t* bgr, uint32_t y, uint8_t* out) const {
  const uint8_t* rowCells = ordered_.data() + size_t(y % 8) * 8 * 3 * 256;
  for (uint32_t x = 0; x < width_; ++x, bgr += 3) {
    const uint8_t* cell = rowCells + size_t(x % 8) * 3 * 256;
    out[x] = uint8_t(cell[bgr[0]] + cell[256 + bgr[1]] + cell[512 + bgr[2]]);
  }
}

void CubeQuantizer::MapDiffused(const uint8_t* bgr, uint32_t y, uint8_t* out) {
  // cur holds the error carried into this row, next collects it for the row
  // below; both are offset by one pixel so x − 1 and x + 1 stay inside.
  const size_t rowSize = size_t(width_ + 2) * 3;
  int16_t* cur = errors_.data() + (y % 2) * rowSize;
  int16_t* next = errors_.data() + ((y + 1) % 2) * rowSize;
  std::memset(next, 0, rowSize * sizeof(int16_t));
  const bool forward = y % 2 == 0;
  const int step = forward ? 1 : -1;
  int ahead[3] = {0, 0, 0};
  for (uint32_t i = 0; i < width_; ++i) {
    const uint32_t x = forward ? i : width_ - 1 - i;
    const uint8_t* pixel = bgr + 3 * size_t(x);
    const ptrdiff_t e = ptrdiff_t(x + 1) * 3;
    uint32_t index = 0;
    for (int c = 0; c < 3; ++c) {
      const int v = Clamp255(pixel[c] + ((cur[e + c] + ahead[c] + 8) >> 4));
      const int level = Level(c, v);
      index += uint32_t(level) * strides_[c];
      // Taken against the palette value, so it can be negative: v = 40 at level value 51 gives
      // -11, hence -77 ahead and -33, -55 and -11 below.
      const int err = v - map_[c][size_t(level)];
      ahead[c] = 7 * err;
      next[e - 3 * step + c] = int16_t(next[e - 3 * step + c] + 3 * err);
      next[e + c] = int16_t(next[e + c] + 5 * err);
      next[e + 3 * step + c] = int16_t(next[e + 3 * step + c] + err);
    }
    out[x] = uint8_t(index);
  }
}
