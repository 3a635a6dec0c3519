/*
 * Multiplies each interleaved pixel by the matrix, then rounds and clips each sum to an index into
 * the 16-to-8-bit curve table, whose pointer the constructor keeps.
 */
#include "develop/pssdk/process/ColorConverter.h"

#include "develop/pssdk/process/SrgbCurve.h"

namespace crwprocess {

namespace {
inline int ClampIndex(float v) {
  // Written negated so that NaN also gives 0; both clips must precede the cast, which is undefined
  // beyond int's range.
  if (!(v > 0.0f)) return 0;
  if (v >= 65535.0f) return 65535;
  return static_cast<int>(v + 0.5f);
}
}  // namespace

ColorConverter::ColorConverter(const Matrix3& cameraToSrgb) : curve_(SrgbTable16To8()) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m_[3 * r + c] = static_cast<float>(cameraToSrgb[r][c]);
}

void ColorConverter::ConvertRow(const uint16_t* camera, uint8_t* srgb, int count) const {
  for (int i = 0; i < count; ++i, camera += 3, srgb += 3) {
    const float r = camera[0], g = camera[1], b = camera[2];
    srgb[0] = curve_[ClampIndex(m_[0] * r + m_[1] * g + m_[2] * b)];
    srgb[1] = curve_[ClampIndex(m_[3] * r + m_[4] * g + m_[5] * b)];
    srgb[2] = curve_[ClampIndex(m_[6] * r + m_[7] * g + m_[8] * b)];
  }
}

}  // namespace crwprocess
