/*
 * Gives a Dib a new size by one of three roads: the cubic resampler, area averaging that feeds
 * source rows to a reducer, or copying single source pixels. Resize only chooses; AreaAverage and
 * PointSample check their input again, so they can also be called directly. Each road builds a new
 * Dib, leaves the source untouched and keeps its row direction through the sign of biHeight. Bad
 * sizes, failures and a cancel from the callback all end in null.
 */
#include "imagelib/Resize.h"

#include <cstring>
#include <vector>

#include "imagelib/AreaReducer.h"
#include "imagelib/FilterKernel.h"
#include "imagelib/MulDiv.h"
#include "imagelib/Resampler.h"
#include "imagelib/RowExpander.h"

namespace {
int32_t SignedLike(const Dib& source, uint32_t height) {
  return source.header()->biHeight < 0 ? -int32_t(height) : int32_t(height);
}

bool ValidSize(uint32_t width, uint32_t height) {
  // Sizes are later cast to int32_t and the height may be negated, so both must fit the positive
  // range.
  return width > 0 && height > 0 && width <= 0x7FFFFFFF && height <= 0x7FFFFFFF;
}
}  // namespace

std::unique_ptr<Dib> Resize(const Dib& source, uint32_t width, uint32_t height, int method,
                            ProgressFn progress, void* context) {
  if (source.empty() || !ValidSize(width, height)) return nullptr;
  // One growing side is enough: 100 x 1000 to 200 x 50 goes to the cubic filter whatever method
  // says, even an unknown number. Equal sizes still follow method.
  if (source.width() < width || source.height() < height || method == 2)
    return Resample(source, width, height, kFilterCubic, progress, context);
  if (method == 3) return PointSample(source, width, height, progress, context);
  if (method == 0 || method == 1)
    return AreaAverage(source, width, height, method == 1, progress, context);
  return nullptr;
}

std::unique_ptr<Dib> AreaAverage(const Dib& source, uint32_t width, uint32_t height, bool sharpen,
                                 ProgressFn progress, void* context) {
  if (source.empty() || !ValidSize(width, height)) return nullptr;
  const bool grey = source.IsGreyPalette();
  RowExpander expander(source, grey, RowExpander::From555::Rounded);
  if (!expander.supported() || source.width() == 0 || source.height() == 0) return nullptr;
  std::unique_ptr<Dib> output =
      Dib::Create(int32_t(width), SignedLike(source, height), grey ? 8 : 24, grey ? 256 : 0);
  if (!output) return nullptr;
  if (grey) FillGreyRamp(output->colours());
  std::memset(output->pixels(), 0, output->pixelBytes());  // row padding stays defined
  const uint32_t srcH = source.height();
  AreaReducer reducer(source.width(), srcH, *output, sharpen);
  std::vector<uint8_t> values(size_t(source.width()) * size_t(expander.channels()));
  uint64_t fed = 0;
  // Once the source rows are used up the last one is fed again until every
  // output row is out; each output row needs at most 4096 / wy + 1 feeds.
  const uint64_t limit = srcH + (uint64_t(height) + 2) * (4096 / reducer.wy() + 2);
  while (reducer.written() < height && fed < limit) {
    // Past the last source row nothing is expanded, so values still holds that row for the
    // repeated feeds.
    if (fed < srcH && !expander.Expand(uint32_t(fed), values.data())) return nullptr;
    reducer.FeedRow(values.data());
    ++fed;
    if (progress && !progress(context, int(fed < srcH ? fed : srcH), int(srcH))) return nullptr;
  }
  // The feed limit can end the loop too; a partly written picture is dropped.
  if (reducer.written() < height) return nullptr;
  return output;
}

std::unique_ptr<Dib> PointSample(const Dib& source, uint32_t width, uint32_t height,
                                 ProgressFn progress, void* context) {
  if (source.empty() || !ValidSize(width, height)) return nullptr;
  const uint32_t bits = source.bitCount();
  const uint32_t n = source.tableEntries();
  // Depth and colour table are carried over, because pixels are copied as stored values and no new
  // colour can arise.
  std::unique_ptr<Dib> output = Dib::Create(int32_t(width), SignedLike(source, height),
                                            uint16_t(bits), n, n ? source.colours() : nullptr);
  if (!output) return nullptr;
  output->header()->biClrUsed = source.header()->biClrUsed;
  const uint32_t srcW = source.width(), srcH = source.height();
  for (uint32_t y = 0; y < height; ++y) {
    int32_t sy = KMulDiv(int32_t(y), int32_t(srcH), int32_t(height));
    if (sy < 0) sy = 0;
    // Together with the test above this keeps sy a valid row whatever KMulDiv's rounding gives.
    if (uint32_t(sy) >= srcH) sy = int32_t(srcH - 1);
    const uint8_t* in = source.row(uint32_t(sy));
    uint8_t* out = output->row(y);
    // The 1-bit and 4-bit branches only OR bits in, so the row must start at zero; this also
    // clears the padding.
    std::memset(out, 0, output->stride());
    if (bits == 1) {
      // Walks the source: pixel j takes source pixel ceil((j + 1) × srcW / W) − 1.
      uint64_t acc = 0;
      uint32_t j = 0;
      for (uint32_t x = 0; x < srcW && j < width; ++x) {
        acc += width;
        while (acc >= srcW && j < width) {
          acc -= srcW;
          if ((in[x >> 3] >> (7 - (x & 7))) & 1) out[j >> 3] |= uint8_t(0x80 >> (j & 7));
          ++j;
        }
      }
    } else if (bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32) {
      const uint32_t bytes = bits / 8;
      uint64_t acc = 0;
      uint32_t sx = 0;
      // Pixel j takes source pixel floor(j × srcW / width), stepped without division. Reducing 4
      // pixels to 2 takes 0 and 2 here, while the 1-bit walk above takes 1 and 3.
      for (uint32_t j = 0; j < width; ++j) {
        if (bits == 4) {
          // Two pixels share a byte, the even one in the high half, on both the reading and the
          // writing side.
          uint8_t v = (in[sx >> 1] >> ((sx & 1) ? 0 : 4)) & 15;
          out[j >> 1] |= uint8_t((j & 1) ? v : v << 4);
        } else {
          std::memcpy(out + size_t(j) * bytes, in + size_t(sx) * bytes, bytes);
        }
        acc += srcW;
        while (acc >= width) {
          acc -= width;
          ++sx;
        }
        if (sx >= srcW) sx = srcW - 1;
      }
    }
    if (progress && !progress(context, int(y), int(srcH))) return nullptr;
  }
  return output;
}
