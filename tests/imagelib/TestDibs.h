// Small bitmaps for the image library tests.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imagelib/Dib.h"

// A 24-bit Dib whose every pixel has blue = green = red = value(x, y).
template <typename F>
std::unique_ptr<Dib> GreyLevels24(uint32_t w, uint32_t h, F value) {
  auto dib = Dib::Create(int32_t(w), int32_t(h), 24);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) dib->row(y)[3 * x + c] = uint8_t(value(x, y));
  return dib;
}

inline uint8_t Blue(const Dib& d, uint32_t x, uint32_t y) { return d.row(y)[3 * x]; }

inline std::unique_ptr<Dib> GreyPalette8(uint32_t w, uint32_t h) {
  std::vector<DibColour> ramp(256);
  for (int i = 0; i < 256; ++i) ramp[i] = DibColour{uint8_t(i), uint8_t(i), uint8_t(i), 0};
  auto dib = Dib::Create(int32_t(w), int32_t(h), 8, 256, ramp.data());
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) dib->row(y)[x] = uint8_t((x * 37 + y * 11) & 255);
  return dib;
}
