/*
 * Takes rows of four-colour camera values to interleaved 8-bit sRGB in two stages. LinearRow
 * applies the 3x4 matrix and clips, and EncodeRow turns the resulting float planes into table
 * indices and looks up the bytes. The linear planes between the stages belong to the caller.
 */
#include "develop/pssdk/process/CmygColorConverter.h"

#include <algorithm>

#include "develop/pssdk/process/SrgbCurve.h"

namespace crwprocess {

CmygColorConverter::CmygColorConverter(const Matrix34& cameraToSrgb) : curve_(SrgbTable16To8()) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) m_[4 * r + c] = static_cast<float>(cameraToSrgb[r][c]);
}

void CmygColorConverter::LinearRow(const uint16_t* const camera[4], float* r, float* g, float* b, int count) const {
  const uint16_t *c0 = camera[0], *c1 = camera[1], *c2 = camera[2], *c3 = camera[3];
  float* const planes[3] = {r, g, b};
  for (int row = 0; row < 3; ++row) {
    const float m0 = m_[4 * row], m1 = m_[4 * row + 1], m2 = m_[4 * row + 2], m3 = m_[4 * row + 3];
    float* out = planes[row];
    for (int i = 0; i < count; ++i) {
      const float v = m0 * c0[i] + m1 * c1[i] + m2 * c2[i] + m3 * c3[i];
      // Negative matrix weights can push a sum out of range: weights 1.5 and -0.5 on values 0 and
      // 1000 give -500, stored as 0.
      out[i] = v < 0.0f ? 0.0f : v > 65535.0f ? 65535.0f : v;
    }
  }
}

void CmygColorConverter::EncodeRow(const float* r, const float* g, const float* b, uint8_t* srgb, int count) const {
  constexpr int kChunk = 64;
  int index[3][kChunk];
  const float* const planes[3] = {r, g, b};
  for (int base = 0; base < count; base += kChunk) {
    // The last chunk may be short: 100 pixels go as 64 and 36.
    const int n = std::min(kChunk, count - base);
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < n; ++i) index[c][i] = SrgbTableIndex(planes[c][base + i]);
    uint8_t* out = srgb + base * 3;
    for (int i = 0; i < n; ++i) {
      out[3 * i] = curve_[index[0][i]];
      out[3 * i + 1] = curve_[index[1][i]];
      out[3 * i + 2] = curve_[index[2][i]];
    }
  }
}

}  // namespace crwprocess
