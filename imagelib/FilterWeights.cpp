#include "imagelib/FilterWeights.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
inline uint8_t Clamp16(int32_t sum) {
  // An arithmetic shift equals truncation for every sum that survives the clamp.
  int32_t v = sum >> 16;
  return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

void FilterColumnsScalar(const uint8_t* const* rows, const int32_t* weights, uint32_t n,
                         size_t from, size_t to, uint8_t* out) {
  for (size_t i = from; i < to; ++i) {
    int32_t sum = 0;
    for (uint32_t k = 0; k < n; ++k) sum += int32_t(rows[k][i]) * weights[k];
    out[i] = Clamp16(sum);
  }
}
}  // namespace

void FilterRowBgr(const uint8_t* src, const ContributorList& columns, uint8_t* out) {
  for (uint32_t x = 0, w = columns.size(); x < w; ++x) {
    const Contributor* c = columns.begin(x);
    int32_t b = 0, g = 0, r = 0;
    for (uint32_t k = 0, n = columns.count(x); k < n; ++k) {
      const uint8_t* p = src + 3 * size_t(c[k].index);
      b += int32_t(p[0]) * c[k].weight;
      g += int32_t(p[1]) * c[k].weight;
      r += int32_t(p[2]) * c[k].weight;
    }
    out[3 * x] = Clamp16(b);
    out[3 * x + 1] = Clamp16(g);
    out[3 * x + 2] = Clamp16(r);
  }
}

void FilterRowGrey(const uint8_t* src, const ContributorList& columns, uint8_t* out) {
  for (uint32_t x = 0, w = columns.size(); x < w; ++x) {
    const Contributor* c = columns.begin(x);
    int32_t sum = 0;
    for (uint32_t k = 0, n = columns.count(x); k < n; ++k) sum += int32_t(src[c[k].index]) * c[k].weight;
    out[x] = Clamp16(sum);
  }
}

#if defined(__SSE2__)
// Weights do not fit 16 bits (|w| reaches 65536), so each is split into
// hi × 32768 + lo with lo in 0..32767 and two rows are paired per pmaddwd.
void FilterColumns(const uint8_t* const* rows, const int32_t* weights, uint32_t n, size_t bytes,
                   int32_t* scratch, uint8_t* out) {
  (void)scratch;
  const size_t blocks = bytes / 16 * 16;
  const __m128i zero = _mm_setzero_si128();
  for (size_t i = 0; i < blocks; i += 16) {
    __m128i acc0 = zero, acc1 = zero, acc2 = zero, acc3 = zero;
    for (uint32_t k = 0; k < n; k += 2) {
      const bool pair = k + 1 < n;
      const int32_t wa = weights[k], wb = pair ? weights[k + 1] : 0;
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + i));
      const __m128i b =
          pair ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k + 1] + i)) : zero;
      const uint32_t lo = uint32_t(wa & 0x7FFF) | (uint32_t(wb & 0x7FFF) << 16);
      const uint32_t hi = (uint32_t(wa >> 15) & 0xFFFF) | (uint32_t(wb >> 15) << 16);
      const __m128i wlo = _mm_set1_epi32(int32_t(lo));
      const __m128i whi = _mm_set1_epi32(int32_t(hi));
      const __m128i al = _mm_unpacklo_epi8(a, zero), ah = _mm_unpackhi_epi8(a, zero);
      const __m128i bl = _mm_unpacklo_epi8(b, zero), bh = _mm_unpackhi_epi8(b, zero);
      __m128i p;
      p = _mm_unpacklo_epi16(al, bl);
      acc0 = _mm_add_epi32(acc0, _mm_add_epi32(_mm_madd_epi16(p, wlo),
                                               _mm_slli_epi32(_mm_madd_epi16(p, whi), 15)));
      p = _mm_unpackhi_epi16(al, bl);
      acc1 = _mm_add_epi32(acc1, _mm_add_epi32(_mm_madd_epi16(p, wlo),
                                               _mm_slli_epi32(_mm_madd_epi16(p, whi), 15)));
      p = _mm_unpacklo_epi16(ah, bh);
      acc2 = _mm_add_epi32(acc2, _mm_add_epi32(_mm_madd_epi16(p, wlo),
                                               _mm_slli_epi32(_mm_madd_epi16(p, whi), 15)));
      p = _mm_unpackhi_epi16(ah, bh);
      acc3 = _mm_add_epi32(acc3, _mm_add_epi32(_mm_madd_epi16(p, wlo),
                                               _mm_slli_epi32(_mm_madd_epi16(p, whi), 15)));
    }
    acc0 = _mm_srai_epi32(acc0, 16);
    acc1 = _mm_srai_epi32(acc1, 16);
    acc2 = _mm_srai_epi32(acc2, 16);
    acc3 = _mm_srai_epi32(acc3, 16);
    const __m128i words0 = _mm_packs_epi32(acc0, acc1), words1 = _mm_packs_epi32(acc2, acc3);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(words0, words1));
  }
  FilterColumnsScalar(rows, weights, n, blocks, bytes, out);
}
#else
void FilterColumns(const uint8_t* const* rows, const int32_t* weights, uint32_t n, size_t bytes,
                   int32_t* scratch, uint8_t* out) {
  // Row by row into the sums keeps every source row's reads sequential.
  for (size_t i = 0; i < bytes; ++i) scratch[i] = 0;
  for (uint32_t k = 0; k < n; ++k) {
    const uint8_t* r = rows[k];
    const int32_t w = weights[k];
    for (size_t i = 0; i < bytes; ++i) scratch[i] += int32_t(r[i]) * w;
  }
  for (size_t i = 0; i < bytes; ++i) out[i] = Clamp16(scratch[i]);
}
#endif
