/*
 * Applies the 3x4 matrix to rows of four-colour values and writes green as it is, with red and
 * blue as their differences from it. The constructor flattens the matrix row by row into floats.
 * DifferenceRow handles four pixels per step where SSE2 is available, and a scalar loop finishes
 * the row, or does all of it without SSE2.
 */
#include "develop/pssdk/process/CmygColourConverter.h"

#include <cstddef>

#include "develop/pssdk/process/CmygSse2.h"

namespace crwprocess {

namespace {
inline float Clip(float v) { return v < 0.0f ? 0.0f : v > 65535.0f ? 65535.0f : v; }
}  // namespace

CmygColourConverter::CmygColourConverter(const Matrix34& cameraToSrgb) {
  for (size_t r = 0; r < 3; ++r)
    for (size_t c = 0; c < 4; ++c) m_[4 * r + c] = static_cast<float>(cameraToSrgb[r][c]);
}

void CmygColourConverter::DifferenceRow(const uint16_t* const camera[4], float* redMinusGreen,
                                        float* green, float* blueMinusGreen, int count) const {
  const uint16_t *c0 = camera[0], *c1 = camera[1], *c2 = camera[2], *c3 = camera[3];
  const float* m = m_;
  // Shared by both loops: with 10 pixels the vector loop stops at 8 and the scalar one does pixels
  // 8 and 9.
  int i = 0;
#ifdef CMYG_SSE2
  __m128 row[12];
  for (int k = 0; k < 12; ++k) row[k] = _mm_set1_ps(m[k]);
  const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(65535.0f);
  for (; i + 4 <= count; i += 4) {
    const __m128 v0 = _mm_cvtepi32_ps(cmyg::Load4(c0 + i)),
                 v1 = _mm_cvtepi32_ps(cmyg::Load4(c1 + i)),
                 v2 = _mm_cvtepi32_ps(cmyg::Load4(c2 + i)),
                 v3 = _mm_cvtepi32_ps(cmyg::Load4(c3 + i));
    // The same order of additions as below; the clip's zero may lose a sign, not a value.
    auto primary = [&](int r) {
      const __m128 v = _mm_add_ps(
          _mm_add_ps(_mm_add_ps(_mm_mul_ps(row[4 * r], v0), _mm_mul_ps(row[4 * r + 1], v1)),
                     _mm_mul_ps(row[4 * r + 2], v2)),
          _mm_mul_ps(row[4 * r + 3], v3));
      return _mm_min_ps(_mm_max_ps(v, zero), top);
    };
    const __m128 r = primary(0), g = primary(1), b = primary(2);
    cmyg::Store(redMinusGreen + i, _mm_sub_ps(r, g));
    cmyg::Store(green + i, g);
    cmyg::Store(blueMinusGreen + i, _mm_sub_ps(b, g));
  }
#endif
  for (; i < count; ++i) {
    const float v0 = c0[i], v1 = c1[i], v2 = c2[i], v3 = c3[i];
    const float r = Clip(m[0] * v0 + m[1] * v1 + m[2] * v2 + m[3] * v3);
    const float g = Clip(m[4] * v0 + m[5] * v1 + m[6] * v2 + m[7] * v3);
    const float b = Clip(m[8] * v0 + m[9] * v1 + m[10] * v2 + m[11] * v3);
    // The subtraction comes after the clip, so differences stay within -65535 to 65535: red 70000
    // over green 60000 gives 5535, not 10000.
    redMinusGreen[i] = r - g;
    green[i] = g;
    blueMinusGreen[i] = b - g;
  }
}

}  // namespace crwprocess
