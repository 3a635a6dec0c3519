#include "develop/pssdk/process/CmygColourConverter.h"

#include <cstddef>

namespace crwprocess {

CmygColourConverter::CmygColourConverter(const Matrix34& cameraToSrgb) {
  for (size_t r = 0; r < 3; ++r)
    for (size_t c = 0; c < 4; ++c) m_[4 * r + c] = static_cast<float>(cameraToSrgb[r][c]);
}

void CmygColourConverter::LinearRow(const uint16_t* const camera[4], float* r, float* g, float* b,
                                    int count) const {
  const uint16_t *c0 = camera[0], *c1 = camera[1], *c2 = camera[2], *c3 = camera[3];
  float* const planes[3] = {r, g, b};
  for (int row = 0; row < 3; ++row) {
    const float m0 = m_[4 * row], m1 = m_[4 * row + 1], m2 = m_[4 * row + 2], m3 = m_[4 * row + 3];
    float* out = planes[row];
    for (int i = 0; i < count; ++i) {
      const float v = m0 * c0[i] + m1 * c1[i] + m2 * c2[i] + m3 * c3[i];
      out[i] = v < 0.0f ? 0.0f : v > 65535.0f ? 65535.0f : v;
    }
  }
}

}  // namespace crwprocess
