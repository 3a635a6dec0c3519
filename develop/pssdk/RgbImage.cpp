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
  out.rgb.assign(RgbBytes(width, height), 0);
  uint32_t w = std::min(width, image.width), h = std::min(height, image.height);
  for (uint32_t y = 0; y < h; ++y)
    std::memcpy(&out.rgb[size_t(y) * width * 3], &image.rgb[size_t(y) * image.width * 3], size_t(w) * 3);
  return out;
}
