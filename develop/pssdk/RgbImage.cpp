#include "develop/pssdk/RgbImage.h"

#include <algorithm>
#include <cstring>

RgbImage FitRgbImage(RgbImage image, uint32_t width, uint32_t height) {
  if (image.width == width && image.height == height) return image;
  RgbImage out;
  out.width = width;
  out.height = height;
  out.rgb.assign(size_t(width) * height * 3, 0);
  uint32_t w = std::min(width, image.width), h = std::min(height, image.height);
  for (uint32_t y = 0; y < h; ++y)
    std::memcpy(&out.rgb[size_t(y) * width * 3], &image.rgb[size_t(y) * image.width * 3], size_t(w) * 3);
  return out;
}
