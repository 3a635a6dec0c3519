#include "develop/pssdk/RgbImage.h"

#include <algorithm>
#include <cstring>

#include "develop/pssdk/psCException.h"

namespace {
constexpr uint64_t kMaxPixels = 64u * 1024 * 1024;
}

size_t RgbBytes(uint32_t width, uint32_t height) {
  uint64_t pixels = uint64_t(width) * height;
  if (pixels > kMaxPixels) throw psCException(kPsDevelopFailed, __FILE__, __LINE__);
  return size_t(pixels * 3);
}

RgbImage FitRgbImage(RgbImage image, uint32_t width, uint32_t height) {
  if (image.width == width && image.height == height) return image;
  RgbImage out;
  out.width = width;
  out.height = height;
  out.rgb.reserve(RgbBytes(width, height));
  RgbRowFitter fit(width, height, [&](const uint8_t* bytes, size_t count) {
    out.rgb.insert(out.rgb.end(), bytes, bytes + count);
  });
  fit.Rows(image.rgb.data(), image.width, image.height);
  fit.Finish();
  return out;
}

RgbRowFitter::RgbRowFitter(uint32_t width, uint32_t height, Writer write)
    : width_(width), height_(height), write_(std::move(write)) {
  RgbBytes(width, height);  // throws for sizes no allocation may take
}

void RgbRowFitter::Rows(const uint8_t* rows, uint32_t sourceWidth, uint32_t count) {
  count = std::min(count, height_ - done_);
  if (count == 0) return;
  const size_t target = size_t(width_) * 3, source = size_t(sourceWidth) * 3;
  if (sourceWidth == width_) {
    write_(rows, target * count);
  } else {
    row_.assign(target, 0);
    const size_t kept = std::min(target, source);
    for (uint32_t y = 0; y < count; ++y) {
      std::memcpy(row_.data(), rows + y * source, kept);
      write_(row_.data(), target);
    }
  }
  done_ += count;
}

void RgbRowFitter::Finish() {
  if (done_ >= height_) return;
  row_.assign(size_t(width_) * 3, 0);
  for (; done_ < height_; ++done_) write_(row_.data(), row_.size());
}
