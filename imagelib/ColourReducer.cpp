/*
 * Turns a bitmap into a palette or 5-5-5 image row by row: ReduceColours has RowExpander write
 * each source row as blue-green-red bytes, and a mapper chosen by depth and method fills the
 * output row from them. Rows go in order from 0, since error diffusion leaves in a shared buffer
 * what the next row needs. Median cut reads the source twice, as its colours can be chosen only
 * after all rows are counted.
 */
#include "imagelib/ColourReducer.h"

#include <cstring>
#include <vector>

#include "imagelib/CubeQuantizer.h"
#include "imagelib/DitherMatrices.h"
#include "imagelib/HistogramQuantizer.h"
#include "imagelib/RowExpander.h"

namespace {
inline void Put555(uint8_t* out, uint32_t x, uint32_t b, uint32_t g, uint32_t r) {
  // The top bit stays 0 and the low byte goes first: blue 8, green 16, red 255 give 0x7C41, stored
  // as 41 7C.
  const uint32_t p = ((r >> 3) << 10) | ((g & 0xF8) << 2) | (b >> 3);
  out[2 * x] = uint8_t(p);
  out[2 * x + 1] = uint8_t(p >> 8);
}

// Rounds v to a multiple of 8 by its remainder: 20 leaves 4, and 4 * 9 = 36 passes a threshold of
// 30 (result 24) but not one of 40 (result 16). From 248 up, rounding up reaches 256, hence the
// cap.
inline uint32_t ToEighth(uint32_t v, uint32_t threshold) {
  uint32_t up = (v % 8) * 9 >= threshold ? (v / 8 + 1) * 8 : (v / 8) * 8;
  return up > 255 ? 255 : up;
}

void Row555(const uint8_t* bgr, uint32_t width, uint32_t y, int method, uint8_t* out,
            std::vector<int16_t>& errors) {
  if (method == 0) {
    for (uint32_t x = 0; x < width; ++x) Put555(out, x, bgr[3 * x], bgr[3 * x + 1], bgr[3 * x + 2]);
    return;
  }
  if (method == 1) {
    const uint32_t rowCell = ((y + 1) % 8) * 8;
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t cell = rowCell + x % 8;
      Put555(out, x, ToEighth(bgr[3 * x], kDitherM2[cell]),
             ToEighth(bgr[3 * x + 1], kDitherM1[cell]), ToEighth(bgr[3 * x + 2], kDitherM0[cell]));
    }
    return;
  }
  // Serpentine error diffusion onto multiples of 8.
  const size_t rowSize = size_t(width + 2) * 3;
  // The two halves of errors swap roles with the parity of y; next is cleared because it still
  // holds what the row above has used up.
  int16_t* cur = errors.data() + (y % 2) * rowSize;
  int16_t* next = errors.data() + ((y + 1) % 2) * rowSize;
  std::memset(next, 0, rowSize * sizeof(int16_t));
  const bool forward = y % 2 == 0;
  const int step = forward ? 1 : -1;
  int ahead[3] = {0, 0, 0};
  for (uint32_t i = 0; i < width; ++i) {
    const uint32_t x = forward ? i : width - 1 - i;
    const uint8_t* pixel = bgr + 3 * size_t(x);
    const ptrdiff_t e = ptrdiff_t(x + 1) * 3;
    uint32_t q[3];
    for (int c = 0; c < 3; ++c) {
      int v = pixel[c] + ((cur[e + c] + ahead[c] + 8) >> 4);
      v = v < 0 ? 0 : (v > 255 ? 255 : v);
      q[c] = uint32_t(v) & 0xF8;
      // Errors are in sixteenths and the four shares add up to 16: v = 100 gives q = 96 and err =
      // 4, so 28 goes ahead and 12, 20 and 4 to the row below.
      const int err = v - int(q[c]);
      ahead[c] = 7 * err;
      next[e - 3 * step + c] = int16_t(next[e - 3 * step + c] + 3 * err);
      next[e + c] = int16_t(next[e + c] + 5 * err);
      next[e + 3 * step + c] = int16_t(next[e + 3 * step + c] + err);
    }
    Put555(out, x, q[0], q[1], q[2]);
  }
}
}  // namespace

std::unique_ptr<Dib> ReduceColours(const Dib& source, int method, int targetBits,
                                   uint32_t colourCount, const DibColour* fixedPalette) {
  if (source.empty() || method < 0 || method > 3) return nullptr;
  if (targetBits == 8 && (colourCount < 2 || colourCount > 256)) return nullptr;
  if (targetBits == 16 && colourCount != 0) return nullptr;
  if (targetBits != 8 && targetBits != 16) return nullptr;
  if (fixedPalette && (method != 2 || targetBits != 8)) return nullptr;
  RowExpander expander(source, false, RowExpander::From555::Shift);
  if (!expander.supported()) return nullptr;
  const uint32_t width = source.width(), height = source.height();
  // The sign is kept so that row y is the same picture line in both images.
  const int32_t signedHeight = source.header()->biHeight;
  std::vector<uint8_t> bgr(size_t(width) * 3);

  if (targetBits == 16) {
    std::unique_ptr<Dib> out = Dib::Create(int32_t(width), signedHeight, 16);
    if (!out) return nullptr;
    std::vector<int16_t> errors(size_t(width + 2) * 3 * 2, 0);
    for (uint32_t y = 0; y < height; ++y) {
      expander.Expand(y, bgr.data());
      // Create leaves the pixels uncleared, so this zeroes the padding behind the last pixel.
      std::memset(out->row(y), 0, out->stride());
      Row555(bgr.data(), width, y, method, out->row(y), errors);
    }
    return out;
  }

  std::unique_ptr<Dib> out = Dib::Create(int32_t(width), signedHeight, 8, colourCount);
  if (!out) return nullptr;
  out->header()->biClrUsed = colourCount;
  out->header()->biClrImportant = colourCount;
  const bool histogram = method == 3 || fixedPalette;
  if (histogram) {
    HistogramQuantizer q(width, HistogramQuantizer::kWanted < colourCount
                                    ? HistogramQuantizer::kWanted
                                    : colourCount);
    if (fixedPalette) {
      q.UsePalette(fixedPalette, colourCount);
    } else {
      for (uint32_t y = 0; y < height; ++y) {
        expander.Expand(y, bgr.data());
        q.Count(bgr.data());
      }
      q.ChooseColours();
    }
    for (uint32_t y = 0; y < height; ++y) {
      expander.Expand(y, bgr.data());
      std::memset(out->row(y), 0, out->stride());
      q.Map(bgr.data(), out->row(y));
    }
    q.FillTable(out->colours());
    return out;
  }
  CubeQuantizer q;
  // No cube fits below 8 colours, so counts of 2 to 7 end here with null.
  if (!q.Init(colourCount, width)) return nullptr;
  for (uint32_t y = 0; y < height; ++y) {
    expander.Expand(y, bgr.data());
    std::memset(out->row(y), 0, out->stride());
    if (method == 0)
      q.MapPlain(bgr.data(), out->row(y));
    else if (method == 1)
      q.MapOrdered(bgr.data(), y, out->row(y));
    else
      q.MapDiffused(bgr.data(), y, out->row(y));
  }
  // The cube may fill fewer entries than colourCount (252 of 256); the others stay zero from
  // Create.
  q.FillTable(out->colours());
  return out;
}
