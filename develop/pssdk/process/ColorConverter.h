// White-balanced camera RGB (16-bit) -> 8-bit sRGB: colour matrix, clip, transfer curve.
#pragma once

#include <cstdint>

#include "develop/pssdk/process/ColorMatrix.h"

namespace crwprocess {

class ColorConverter {
 public:
  explicit ColorConverter(const Matrix3& cameraToSrgb);

  // `count` pixels of interleaved R,G,B.
  void ConvertRow(const uint16_t* camera, uint8_t* srgb, int count) const;

 private:
  float m_[9];
  const uint8_t* curve_;
};

}  // namespace crwprocess
