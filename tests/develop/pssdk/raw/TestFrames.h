// Deterministic raw frames for codec tests: noise over a gradient, with flat
// patches and the extreme values of the bit depth.
#pragma once

#include <cstdint>

#include "develop/pssdk/raw/CameraTable.h"
#include "develop/pssdk/raw/CfaImage.h"

// Builds synthetic sensor frames whose samples depend just on the camera model, the kind and the
// seed, so a failing codec test can be repeated on identical data.
enum class FrameKind { Noisy, Flat, Extremes };

inline CfaImage TestFrame(const CameraModel& m, FrameKind kind, uint32_t seed = 1) {
  CfaImage f(m.rawWidth, m.rawHeight);
  const uint32_t top = m.whiteLevel;
  uint32_t state = seed * 2654435761u + 1;
  for (uint32_t y = 0; y < f.height; ++y) {
    for (uint32_t x = 0; x < f.width; ++x) {
      // Advances once per pixel whatever the kind, wrapping modulo 2^32. Users shift the state
      // down first, because the lowest bits of such a generator repeat quickly.
      state = state * 1664525u + 1013904223u;
      uint32_t v = 0;
      switch (kind) {
        case FrameKind::Flat:
          v = m.blackLevel + (top - m.blackLevel) / 3;
          break;
        case FrameKind::Extremes:
          v = ((x / 7 + y / 5) & 1) ? top : 0;
          if ((state >> 24) < 40) v = (state >> 8) % (top + 1);
          break;
        case FrameKind::Noisy: {
          // The 64-bit product keeps a large frame from overflowing before the division.
          uint32_t ramp = uint32_t(uint64_t(x + y) * top / (f.width + f.height));
          uint32_t noise = (state >> 16) % 64;
          v = ramp + noise;
          if ((x / 64 + y / 64) % 5 == 0) v = top / 2;  // flat patches
          if (v > top) v = top;
          break;
        }
      }
      f.at(x, y) = uint16_t(v);
    }
  }
  return f;
}
