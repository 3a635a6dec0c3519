/*
 * Turns three colour planes into interleaved 8-bit pixels, in chunks held in small stack buffers.
 * Where SSE2 is compiled in, a first loop takes pixels in groups of eight and looks the curve up
 * itself; the plain loop then finishes the row through EncodeSrgbRow, or does all of it otherwise.
 * Both share `base`, the count of pixels already written.
 */
#include "develop/pssdk/process/ColourConverter.h"

#include <algorithm>

#include "develop/pssdk/process/SrgbCurve.h"

#if defined(__SSE2__) && !defined(CRWPROCESS_SCALAR)
#define CRWPROCESS_SSE2 1  // CRWPROCESS_SCALAR selects the plain C++ forms
#include <emmintrin.h>
#endif

namespace crwprocess {

ColourConverter::ColourConverter(const Matrix3& cameraToSrgb) {
  for (size_t r = 0; r < 3; ++r)
    for (size_t c = 0; c < 3; ++c) m_[3 * r + c] = static_cast<float>(cameraToSrgb[r][c]);
}

void ColourConverter::ConvertRow(const uint16_t* r, const uint16_t* g, const uint16_t* b,
                                 uint8_t* srgb, int count) const {
  constexpr int kChunk = 64;
  int base = 0;
#if defined(CRWPROCESS_SSE2)
  // The matrix eight pixels at a time straight to the curve's indices (the
  // same float operations; clipping the float before truncating it is
  // SrgbTableIndex's integer clamp), then the look-ups.
  const uint8_t* const curve = SrgbTable16To8();
  alignas(16) int32_t index[3][kChunk];
  const __m128i zero = _mm_setzero_si128();
  const __m128 half = _mm_set1_ps(0.5f), top = _mm_set1_ps(65535.0f), none = _mm_setzero_ps();
  // With count 100 the first pass does 64 pixels and the second 36 & ~7 = 32; base ends at 96 and
  // the plain loop does the last 4.
  for (; base + 8 <= count; base += kChunk) {
    const int n = std::min(kChunk, count - base) & ~7;
    for (int i = 0; i < n; i += 8) {
      const __m128i r16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + base + i)),
                    g16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + base + i)),
                    b16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + base + i));
      // Low four pixels, then high four. The conversion to float reads signed 32-bit lanes, so
      // values above 32767 must be widened with zeros.
      for (int k = 0; k < 2; ++k) {
        const __m128 rf =
            _mm_cvtepi32_ps(k ? _mm_unpackhi_epi16(r16, zero) : _mm_unpacklo_epi16(r16, zero));
        const __m128 gf =
            _mm_cvtepi32_ps(k ? _mm_unpackhi_epi16(g16, zero) : _mm_unpacklo_epi16(g16, zero));
        const __m128 bf =
            _mm_cvtepi32_ps(k ? _mm_unpackhi_epi16(b16, zero) : _mm_unpacklo_epi16(b16, zero));
        for (int c = 0; c < 3; ++c) {
          const __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(m_[3 * c]), rf),
                                                 _mm_mul_ps(_mm_set1_ps(m_[3 * c + 1]), gf)),
                                      _mm_mul_ps(_mm_set1_ps(m_[3 * c + 2]), bf));
          // _mm_max_ps returns its second operand when the first is NaN, so NaN becomes index 0.
          // Adding a half first makes the truncation round to nearest.
          _mm_store_si128(reinterpret_cast<__m128i*>(index[c] + i + 4 * k),
                          _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_add_ps(v, half), none), top)));
        }
      }
    }
    uint8_t* out = srgb + base * 3;
    for (int i = 0; i < n; ++i) {
      out[3 * i] = curve[index[0][i]];
      out[3 * i + 1] = curve[index[1][i]];
      out[3 * i + 2] = curve[index[2][i]];
    }
    // A short chunk is the last: leaving here avoids the loop's step of kChunk, which would skip
    // the up to seven pixels still to do.
    if (n < kChunk) {
      base += n;
      break;
    }
  }
#endif
  // In chunks: the matrix loops vectorise, the encoding follows.
  float linear[3][kChunk];
  for (; base < count; base += kChunk) {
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
