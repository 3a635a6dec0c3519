// White-balanced camera RGB (16-bit) -> 8-bit sRGB: colour matrix, clip, transfer curve.
#pragma once

#include <cstdint>

#include "develop/pssdk/process/ColourMatrix.h"

namespace crwprocess {

class ColourConverter {
 public:
  explicit ColourConverter(const Matrix3& cameraToSrgb);

  // `count` pixels from the planes r, g, b to interleaved 8-bit R,G,B.
  void ConvertRow(const uint16_t* r, const uint16_t* g, const uint16_t* b, uint8_t* srgb,
                  int count) const;

 private:
  float m_[9];
};

}  // namespace crwprocess
