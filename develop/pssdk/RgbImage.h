// Developed pixels: R, G, B bytes, rows top to bottom, no padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct RgbImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgb;
};

// Bytes of a width x height RGB picture; throws psCException (kPsDevelopFailed)
// beyond 64 M pixels, so that no size from a file can overflow an allocation.
size_t RgbBytes(uint32_t width, uint32_t height);

// The image cut or padded with black to width x height, anchored top-left.
RgbImage FitRgbImage(RgbImage image, uint32_t width, uint32_t height);
