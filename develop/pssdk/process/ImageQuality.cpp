/*
 * Sums the squared differences of all three channels over the rectangle and puts their mean
 * against the peak of 255, in decibels. The stride counts pixels and serves both pictures.
 */
#include "develop/pssdk/process/ImageQuality.h"

#include <cmath>
#include <cstddef>
#include <limits>

namespace crwprocess {

double Psnr(const uint8_t* a, const uint8_t* b, uint32_t stridePixels, uint32_t left, uint32_t top,
            uint32_t width, uint32_t height) {
  double squared = 0;
  for (uint32_t y = top; y < top + height; ++y) {
    const size_t row = (static_cast<size_t>(y) * stridePixels + left) * 3;
    for (size_t i = row; i < row + static_cast<size_t>(width) * 3; ++i) {
      const double d = double(a[i]) - double(b[i]);
      squared += d * d;
    }
  }
  const double count = 3.0 * width * height;
  // An empty rectangle gives infinity too, which avoids a division by zero.
  if (count == 0 || squared == 0) return std::numeric_limits<double>::infinity();
  return 10.0 * std::log10(255.0 * 255.0 * count / squared);
}

}  // namespace crwprocess
