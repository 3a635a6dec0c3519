// Whether the four-colour road uses its SSE2 forms (the native scalar test build
// does not), and the small vector helpers its units share.
#pragma once

#if defined(__SSE2__) && !defined(CRWPROCESS_SCALAR)
#define CMYG_SSE2 1
#include <emmintrin.h>

#include <cstdint>

// The 32-bit build does not always inline these by itself.
#define CMYG_INLINE inline __attribute__((always_inline))

namespace crwprocess {
namespace cmyg {

CMYG_INLINE __m128 Load(const float* p) { return _mm_loadu_ps(p); }
CMYG_INLINE void Store(float* p, __m128 v) { _mm_storeu_ps(p, v); }
// Four 16-bit values, widened to 32-bit lanes.
CMYG_INLINE __m128i Load4(const uint16_t* p) {
  return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                            _mm_setzero_si128());
}
CMYG_INLINE __m128 AbsDiff(__m128 p, __m128 q) {
  return _mm_andnot_ps(_mm_set1_ps(-0.0f), _mm_sub_ps(p, q));
}
// Four 32-bit lanes clamped to [0, 65535] as 16-bit values in the low half:
// saturating to signed 16 bits around 32768 is that clamp.
CMYG_INLINE __m128i Clamp16x4(__m128i v) {
  const __m128i centred = _mm_sub_epi32(v, _mm_set1_epi32(32768));
  return _mm_xor_si128(_mm_packs_epi32(centred, centred), _mm_set1_epi16(-32768));
}
// Eight, from two sets of four.
CMYG_INLINE __m128i Clamp16x8(__m128i low, __m128i high) {
  const __m128i offset = _mm_set1_epi32(32768);
  return _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(low, offset), _mm_sub_epi32(high, offset)),
                       _mm_set1_epi16(-32768));
}

}  // namespace cmyg
}  // namespace crwprocess
#endif
