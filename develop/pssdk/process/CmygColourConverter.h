// White-balanced four-colour camera values (16-bit) -> linear sRGB through the 3x4
// matrix, clipped. Camera white (all four at the top) stays white.
#pragma once

#include <cstdint>

#include "develop/pssdk/process/QuadColourMatrix.h"

namespace crwprocess {

class CmygColourConverter {
 public:
  explicit CmygColourConverter(const Matrix34& cameraToSrgb);

  // `count` pixels from the planes camera[0..3] to linear R, G, B, each clipped to
  // [0, 65535], given as the planes R - G, G and B - G.
  void DifferenceRow(const uint16_t* const camera[4], float* redMinusGreen, float* green,
                     float* blueMinusGreen, int count) const;

 private:
  float m_[12];
};

}  // namespace crwprocess
