/*
 * Bounds the size of RGB pictures and cuts a centred frame out of a source that arrives in bands.
 * RgbFrameCutter fixes the frame's place on construction, Rows passes on the part of each band
 * that overlaps it, and Finish checks that the bands reached its last row. Only seen_ links one
 * band to the next, so bands must come in order and without gaps.
 */
#include "develop/pssdk/RgbImage.h"

#include <algorithm>

#include "develop/pssdk/psCException.h"

namespace {
constexpr uint64_t kMaxPixels = 64u * 1024 * 1024;

[[noreturn]] void Fail(int line) { throw psCException(kPsDevelopFailed, __FILE__, uint32_t(line)); }
}  // namespace

size_t RgbBytes(uint32_t width, uint32_t height) {
  uint64_t pixels = uint64_t(width) * height;
  if (pixels > kMaxPixels) Fail(__LINE__);
  return size_t(pixels * 3);
}

CentredFrame::CentredFrame(uint32_t areaWidth, uint32_t areaHeight, uint32_t width, uint32_t height)
    : fits(width <= areaWidth && height <= areaHeight),
      left(fits ? (areaWidth - width) / 2 : 0),
      top(fits ? (areaHeight - height) / 2 : 0) {}

RgbFrameCutter::RgbFrameCutter(uint32_t sourceWidth, uint32_t sourceHeight, uint32_t width,
                               uint32_t height, Writer write)
    : sourceWidth_(sourceWidth),
      sourceHeight_(sourceHeight),
      width_(width),
      height_(height),
      write_(std::move(write)) {
  RgbBytes(width, height);  // throws for sizes no allocation may take
  const CentredFrame frame(sourceWidth, sourceHeight, width, height);
  if (!frame.fits) Fail(__LINE__);
  left_ = frame.left;
  top_ = frame.top;
}

void RgbFrameCutter::Rows(const uint8_t* rows, uint32_t sourceWidth, uint32_t count) {
  if (sourceWidth != sourceWidth_) Fail(__LINE__);
  const size_t stride = size_t(sourceWidth_) * 3, kept = size_t(width_) * 3;
  // Rows [first, last) of this band lie in the frame.
  const uint64_t bandTop = seen_, bandEnd = uint64_t(seen_) + count;
  // With top_ 10 and height_ 100, a band of rows 0 to 63 gives [10, 64), and the next 64 rows give
  // [64, 110).
  const uint64_t first = std::max<uint64_t>(bandTop, top_),
                 last = std::min<uint64_t>(bandEnd, uint64_t(top_) + height_);
  if (first < last) {
    const uint8_t* row = rows + size_t(first - bandTop) * stride + size_t(left_) * 3;
    // At full width left_ is 0 and the rows adjoin, so one write takes them all.
    if (kept == stride) {
      write_(row, kept * size_t(last - first));
    } else {
      for (uint64_t y = first; y < last; ++y, row += stride) write_(row, kept);
    }
  }
  seen_ = uint32_t(std::min<uint64_t>(bandEnd, sourceHeight_));
}

void RgbFrameCutter::Finish() {
  if (seen_ < uint64_t(top_) + height_) Fail(__LINE__);
}
