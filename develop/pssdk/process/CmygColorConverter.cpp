#include "develop/pssdk/process/CmygColorConverter.h"

#include <algorithm>

#include "develop/pssdk/process/SrgbCurve.h"

namespace crwprocess {

namespace {
// Integer clamps vectorise; |v| stays far below 2^31.
inline int ClampIndex(float v) {
  const int i = static_cast<int>(v + 0.5f);
  const int low = i < 0 ? 0 : i;
  return low > 65535 ? 65535 : low;
}
}  // namespace

CmygColorConverter::CmygColorConverter(const Matrix34& cameraToSrgb) : curve_(SrgbTable16To8()) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) m_[4 * r + c] = static_cast<float>(cameraToSrgb[r][c]);
}

void CmygColorConverter::ConvertRow(const uint16_t* const camera[4], uint8_t* srgb, int count) const {
  constexpr int kChunk = 64;
  int index[3][kChunk];
  const uint16_t *c0 = camera[0], *c1 = camera[1], *c2 = camera[2], *c3 = camera[3];
  for (int base = 0; base < count; base += kChunk) {
    const int n = std::min(kChunk, count - base);
    for (int r = 0; r < 3; ++r) {
      const float m0 = m_[4 * r], m1 = m_[4 * r + 1], m2 = m_[4 * r + 2], m3 = m_[4 * r + 3];
      for (int i = 0; i < n; ++i) {
        const int k = base + i;
        index[r][i] = ClampIndex(m0 * c0[k] + m1 * c1[k] + m2 * c2[k] + m3 * c3[k]);
      }
    }
    uint8_t* out = srgb + base * 3;
    for (int i = 0; i < n; ++i) {
      out[3 * i] = curve_[index[0][i]];
      out[3 * i + 1] = curve_[index[1][i]];
      out[3 * i + 2] = curve_[index[2][i]];
    }
  }
}

}  // namespace crwprocess
