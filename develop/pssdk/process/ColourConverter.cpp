#include "develop/pssdk/process/ColourConverter.h"

#include <algorithm>

#include "develop/pssdk/process/SrgbCurve.h"

namespace crwprocess {

ColourConverter::ColourConverter(const Matrix3& cameraToSrgb) {
  for (size_t r = 0; r < 3; ++r)
    for (size_t c = 0; c < 3; ++c) m_[3 * r + c] = static_cast<float>(cameraToSrgb[r][c]);
}

void ColourConverter::ConvertRow(const uint16_t* r, const uint16_t* g, const uint16_t* b,
                                 uint8_t* srgb, int count) const {
  // In chunks: the matrix loops vectorise, the encoding follows.
  constexpr int kChunk = 64;
  float linear[3][kChunk];
  for (int base = 0; base < count; base += kChunk) {
    const int n = std::min(kChunk, count - base);
    for (int c = 0; c < 3; ++c) {
      const float m0 = m_[3 * c], m1 = m_[3 * c + 1], m2 = m_[3 * c + 2];
      for (int i = 0; i < n; ++i)
        linear[c][i] = m0 * r[base + i] + m1 * g[base + i] + m2 * b[base + i];
    }
    EncodeSrgbRow(linear[0], linear[1], linear[2], srgb + base * 3, n);
  }
}

}  // namespace crwprocess
