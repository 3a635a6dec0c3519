// A full raw frame as the sensor delivered it: every photosite, masked
// border included, one 16-bit value each, rows top to bottom.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct CfaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint16_t> pixels;  // width * height, row-major

  CfaImage() = default;
  CfaImage(uint32_t w, uint32_t h) : width(w), height(h), pixels(size_t(w) * h) {}

  uint16_t& at(uint32_t x, uint32_t y) { return pixels[size_t(y) * width + x]; }
  uint16_t at(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
};
