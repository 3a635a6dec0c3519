#include "develop/pssdk/process/CielabConverter.h"

#include <algorithm>
#include <cmath>

namespace crwprocess {

CielabConverter::CielabConverter(const Matrix3& cameraToSrgb) : table_(kTableSize) {
  const Matrix3 toXyz = Multiply(SrgbToXyz(), cameraToSrgb);
  const double step = kTableSize / 2.0;  // table entries per unit of the white point
  for (size_t r = 0; r < 3; ++r) {
    const auto& row = SrgbToXyz()[r];
    const double white = row[0] + row[1] + row[2];
    for (size_t c = 0; c < 3; ++c)
      m_[3 * r + c] = static_cast<float>(toXyz[r][c] / white / 65535.0 * step);
  }
  for (int i = 0; i < kTableSize; ++i) {
    const double t = i / step;
    table_[static_cast<size_t>(i)] = static_cast<float>(
        t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0);
  }
}

void CielabConverter::ConvertRow(const uint16_t* r, const uint16_t* g, const uint16_t* b,
                                 int16_t* l, int16_t* a, int16_t* bb, int count) const {
  constexpr int kChunk = 64;
  int index[3][kChunk];
  float f[3][kChunk];
  for (int base = 0; base < count; base += kChunk) {
    const int n = std::min(kChunk, count - base);
    for (int c = 0; c < 3; ++c) {
      const float m0 = m_[3 * c], m1 = m_[3 * c + 1], m2 = m_[3 * c + 2];
      for (int i = 0; i < n; ++i) {
        // Integer clamps vectorise (float ones only under fast-math); |v| < 2^31.
        const int v = static_cast<int>(m0 * r[base + i] + m1 * g[base + i] + m2 * b[base + i]);
        const int low = v < 0 ? 0 : v;
        index[c][i] = low > kTableSize - 1 ? kTableSize - 1 : low;
      }
    }
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < n; ++i) f[c][i] = table_[static_cast<size_t>(index[c][i])];
    for (int i = 0; i < n; ++i) {
      l[base + i] = static_cast<int16_t>(kScale * (116.0f * f[1][i] - 16.0f));
      a[base + i] = static_cast<int16_t>(kScale * 500.0f * (f[0][i] - f[1][i]));
      bb[base + i] = static_cast<int16_t>(kScale * 200.0f * (f[1][i] - f[2][i]));
    }
  }
}

}  // namespace crwprocess
