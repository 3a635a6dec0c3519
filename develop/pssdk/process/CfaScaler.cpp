/*
 * Subtracts black from raw photosites and multiplies by a gain per colour to fill 16 bits. The
 * constructor works out the gains once; single values and rows then share them, and rows go eight
 * at a time where SSE2 is available.
 */
#include "develop/pssdk/process/CfaScaler.h"

#include <algorithm>

#if defined(__SSE2__) && !defined(CRWPROCESS_SCALAR)
#define CRWPROCESS_SSE2 1  // CRWPROCESS_SCALAR selects the plain C++ forms
#include <emmintrin.h>
#endif

namespace crwprocess {

CfaScaler::CfaScaler(const DevelopParams& params) : black_(params.black) {
  const auto& wb = params.whiteBalance;
  const double least = std::min({wb[0], wb[1], wb[2]});
  const double range = static_cast<double>(params.white) - params.black;
  // Dividing by the least multiplier gives every colour at least the gain that takes white to
  // 65535. With black 131 and white 4500 the range is 4369: multiplier 1 gives 15, and 2 gives 30,
  // which clips halfway up.
  for (size_t c = 0; c < 3; ++c) factor_[c] = static_cast<float>(wb[c] / least * 65535.0 / range);
}

uint16_t CfaScaler::Scale(uint16_t raw, uint8_t colour) const {
  return ScaleBy(raw, factor_[colour]);
}

void CfaScaler::ScaleRow(const uint16_t* raw, uint16_t* out, int count, uint8_t first,
                         uint8_t second) const {
  const float factors[2] = {factor_[first], factor_[second]};
  int x = 0;
#if defined(CRWPROCESS_SSE2)
  // The same float operations; clipping the float at 65535 before truncating
  // it is the integer clamp after.
  const __m128i black = _mm_set1_epi32(black_), zero = _mm_setzero_si128();
  // _mm_set_ps takes the highest lane first, so even photosites get factors[0].
  const __m128 f = _mm_set_ps(factors[1], factors[0], factors[1], factors[0]);
  const __m128 half = _mm_set1_ps(0.5f), top = _mm_set1_ps(65535.0f);
  auto four = [&](__m128i values) {
    const __m128i above = _mm_sub_epi32(values, black);
    // The shifted sign is all ones for values below black, which clears them to 0.
    const __m128 v = _mm_cvtepi32_ps(_mm_andnot_si128(_mm_srai_epi32(above, 31), above));
    // Less 32768, so that the signed saturation of the pack keeps [0, 65535].
    return _mm_sub_epi32(_mm_cvttps_epi32(_mm_min_ps(_mm_add_ps(_mm_mul_ps(v, f), half), top)),
                         _mm_set1_epi32(32768));
  };
  for (; x + 8 <= count; x += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + x));
    const __m128i packed =
        _mm_packs_epi32(four(_mm_unpacklo_epi16(v, zero)), four(_mm_unpackhi_epi16(v, zero)));
    // Flipping the top bit adds the 32768 back: 32767 becomes 65535.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                     _mm_xor_si128(packed, _mm_set1_epi16(-32768)));
  }
#endif
  // x is a multiple of 8 here, so its parity still selects the right colour.
  for (; x < count; ++x) out[x] = ScaleBy(raw[x], factors[x & 1]);
}

}  // namespace crwprocess
