// White-balanced camera RGB (16-bit) -> CIELab (D65 white), scaled by 16 into int16.
// Only used to judge which interpolation direction looks smoother, so a table of
// the cube root stands in for the exact function.
#pragma once

#include <cstddef>
#include <cstdint>

#include "develop/pssdk/process/ColourMatrix.h"

namespace crwprocess {

struct Lab16 {
  int16_t l, a, b;
};

class CielabConverter {
 public:
  static constexpr int kScale = 16;

  explicit CielabConverter(const Matrix3& cameraToSrgb);

  // Planes of `count` values; split into loops that vectorise around the table look-ups.
  void ConvertRow(const uint16_t* r, const uint16_t* g, const uint16_t* b, int16_t* l, int16_t* a,
                  int16_t* bb, int count) const;

  Lab16 Convert(int r, int g, int b) const {
    // Camera values are 16-bit, exact as floats.
    const float fr = static_cast<float>(r), fg = static_cast<float>(g), fb = static_cast<float>(b);
    const float x = m_[0] * fr + m_[1] * fg + m_[2] * fb;
    const float y = m_[3] * fr + m_[4] * fg + m_[5] * fb;
    const float z = m_[6] * fr + m_[7] * fg + m_[8] * fb;
    const float fx = F(x), fy = F(y), fz = F(z);
    return {static_cast<int16_t>(kScale * (116.0f * fy - 16.0f)),
            static_cast<int16_t>(kScale * 500.0f * (fx - fy)),
            static_cast<int16_t>(kScale * 200.0f * (fy - fz))};
  }

 private:
  static constexpr int kTableSize = 1 << 15;  // covers [0, 2) of the white point
  static constexpr int kChunk = 64;           // pixels per pass of the row loops
  // ConvertRow's SSE2 form for a chunk of a row of count >= 8 pixels.
  void Convert64(const uint16_t* r, const uint16_t* g, const uint16_t* b, int16_t* l, int16_t* a,
                 int16_t* bb, int base, int count) const;

  float F(float t) const {
    int i = static_cast<int>(t);
    i = i < 0 ? 0 : (i >= kTableSize ? kTableSize - 1 : i);
    return table_[i];
  }

  float m_[9];          // camera (0..65535) -> XYZ / white, premultiplied by the table's step
  const float* table_;  // kTableSize values of f(t), shared by all converters
};

}  // namespace crwprocess
