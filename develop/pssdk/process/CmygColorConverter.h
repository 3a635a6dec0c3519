// White-balanced four-colour camera values (16-bit) -> 8-bit sRGB: the 3x4 matrix,
// clipping, the transfer curve. Camera white (all four at the top) stays white.
#pragma once

#include <cstdint>

#include "develop/pssdk/process/QuadColorMatrix.h"

namespace crwprocess {

class CmygColorConverter {
 public:
  explicit CmygColorConverter(const Matrix34& cameraToSrgb);

  // `count` pixels from the planes camera[0..3] to interleaved 8-bit R,G,B.
  void ConvertRow(const uint16_t* const camera[4], uint8_t* srgb, int count) const;

 private:
  float m_[12];
  const uint8_t* curve_;
};

}  // namespace crwprocess
