#include "imagelib/FilterWeights.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
void FilterColumnsTail(const uint8_t* const* rows, const int32_t* weights, uint32_t n, size_t from,
                       size_t to, uint8_t* out) {
  for (size_t i = from; i < to; ++i) {
    int32_t sum = 0;
    for (uint32_t k = 0; k < n; ++k) sum += int32_t(rows[k][i]) * weights[k];
    out[i] = RoundClamp16(sum);
  }
}
}  // namespace

void FilterRowBgrPortable(const uint8_t* src, const ContributorList& columns, uint8_t* out) {
  for (uint32_t x = 0, w = columns.size(); x < w; ++x, out += 3) {
    const Contributor* c = columns.begin(x);
    const uint32_t n = columns.count(x);
    int32_t b = 0, g = 0, r = 0;
    uint32_t k = 0;
    // Two contributors a step: independent sums keep the multipliers busy.
    int32_t b2 = 0, g2 = 0, r2 = 0;
    for (; k + 1 < n; k += 2) {
      const uint8_t* p = src + 3 * size_t(c[k].index);
      const uint8_t* q = src + 3 * size_t(c[k + 1].index);
      const int32_t wp = c[k].weight, wq = c[k + 1].weight;
      b += p[0] * wp;
      g += p[1] * wp;
      r += p[2] * wp;
      b2 += q[0] * wq;
      g2 += q[1] * wq;
      r2 += q[2] * wq;
    }
    if (k < n) {
      const uint8_t* p = src + 3 * size_t(c[k].index);
      b += p[0] * c[k].weight;
      g += p[1] * c[k].weight;
      r += p[2] * c[k].weight;
    }
    out[0] = RoundClamp16(b + b2);
    out[1] = RoundClamp16(g + g2);
    out[2] = RoundClamp16(r + r2);
  }
}

void FilterColumnsPortable(const uint8_t* const* rows, const int32_t* weights, uint32_t n,
                           size_t bytes, int32_t* scratch, uint8_t* out) {
  // Row by row into the sums keeps every source row's reads sequential.
  for (size_t i = 0; i < bytes; ++i) scratch[i] = 0;
  for (uint32_t k = 0; k < n; ++k) {
    const uint8_t* r = rows[k];
    const int32_t w = weights[k];
    for (size_t i = 0; i < bytes; ++i) scratch[i] += int32_t(r[i]) * w;
  }
  for (size_t i = 0; i < bytes; ++i) out[i] = RoundClamp16(scratch[i]);
}

std::vector<int16_t> SplitRowWeights(const ContributorList& columns) {
  std::vector<int16_t> split;
  const uint32_t n = columns.size();
  size_t total = 0;
  for (uint32_t x = 0; x < n; ++x) total += columns.count(x);
  split.resize(total * 8);
  int16_t* lanes = split.data();
  for (uint32_t x = 0; x < n; ++x) {
    const Contributor* c = columns.begin(x);
    for (uint32_t k = 0; k < columns.count(x); ++k, lanes += 8) {
      const int32_t w = c[k].weight;
      const int32_t hi = w >> 7, lo = w & 127;
      if (hi < -32768 || hi > 32767) return {};  // cannot happen for the kernels' weights
      lanes[0] = lanes[2] = lanes[4] = int16_t(lo);
      lanes[1] = lanes[3] = lanes[5] = int16_t(hi);
      lanes[6] = lanes[7] = 0;
    }
  }
  return split;
}

void FilterRowGrey(const uint8_t* src, const ContributorList& columns, uint8_t* out) {
  for (uint32_t x = 0, w = columns.size(); x < w; ++x) {
    const Contributor* c = columns.begin(x);
    int32_t sum = 0;
    for (uint32_t k = 0, n = columns.count(x); k < n; ++k)
      sum += int32_t(src[c[k].index]) * c[k].weight;
    out[x] = RoundClamp16(sum);
  }
}

#if defined(__SSE2__)
// value × w = value × lo + (128 × value) × hi: every lane fits 16 bits, so
// one pmaddwd gives the exact 32-bit product of all three channels. Each
// source pixel is widened to its lanes once per row, not once per tap.
void FilterRowBgrSse2(const uint8_t* src, uint32_t srcWidth, const ContributorList& columns,
                      const std::vector<int16_t>& split, std::vector<int16_t>& scratch,
                      uint8_t* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i half = _mm_set1_epi32(32768);
  // Eight lanes a pixel, 16-byte aligned.
  scratch.resize(size_t(srcWidth) * 8 + 8);
  const uintptr_t base = reinterpret_cast<uintptr_t>(scratch.data());
  __m128i* pixels = reinterpret_cast<__m128i*>((base + 15) & ~uintptr_t(15));
  for (uint32_t x = 0; x < srcWidth; ++x) {
    int32_t bytes;
    std::memcpy(&bytes, src + 3 * size_t(x), 4);
    const __m128i v = _mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero);
    _mm_store_si128(pixels + x, _mm_unpacklo_epi16(v, _mm_slli_epi16(v, 7)));
  }
  const int16_t* w = split.data();
  for (uint32_t x = 0, n = columns.size(); x < n; ++x, out += 3) {
    const Contributor* c = columns.begin(x);
    __m128i acc = half;
    for (uint32_t k = 0, m = columns.count(x); k < m; ++k, w += 8)
      acc =
          _mm_add_epi32(acc, _mm_madd_epi16(_mm_load_si128(pixels + c[k].index),
                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(w))));
    // The saturating packs are the clamp to 0..255.
    const __m128i words = _mm_packs_epi32(_mm_srai_epi32(acc, 16), zero);
    const int32_t packed = _mm_cvtsi128_si32(_mm_packus_epi16(words, zero));
    out[0] = uint8_t(packed);
    out[1] = uint8_t(packed >> 8);
    out[2] = uint8_t(packed >> 16);
  }
}

// Weights do not fit 16 bits (|w| reaches 65536), so each is split into
// hi × 32768 + lo with lo in 0..32767 and two rows are paired per pmaddwd.
void FilterColumnsSse2(const uint8_t* const* rows, const int32_t* weights, uint32_t n, size_t bytes,
                       uint8_t* out) {
  const size_t blocks = bytes / 16 * 16;
  const __m128i zero = _mm_setzero_si128();
  const __m128i half = _mm_set1_epi32(32768);
  for (size_t i = 0; i < blocks; i += 16) {
    __m128i acc0 = half, acc1 = half, acc2 = half, acc3 = half;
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
      acc0 = _mm_add_epi32(
          acc0, _mm_add_epi32(_mm_madd_epi16(p, wlo), _mm_slli_epi32(_mm_madd_epi16(p, whi), 15)));
      p = _mm_unpackhi_epi16(al, bl);
      acc1 = _mm_add_epi32(
          acc1, _mm_add_epi32(_mm_madd_epi16(p, wlo), _mm_slli_epi32(_mm_madd_epi16(p, whi), 15)));
      p = _mm_unpacklo_epi16(ah, bh);
      acc2 = _mm_add_epi32(
          acc2, _mm_add_epi32(_mm_madd_epi16(p, wlo), _mm_slli_epi32(_mm_madd_epi16(p, whi), 15)));
      p = _mm_unpackhi_epi16(ah, bh);
      acc3 = _mm_add_epi32(
          acc3, _mm_add_epi32(_mm_madd_epi16(p, wlo), _mm_slli_epi32(_mm_madd_epi16(p, whi), 15)));
    }
    acc0 = _mm_srai_epi32(acc0, 16);
    acc1 = _mm_srai_epi32(acc1, 16);
    acc2 = _mm_srai_epi32(acc2, 16);
    acc3 = _mm_srai_epi32(acc3, 16);
    const __m128i words0 = _mm_packs_epi32(acc0, acc1), words1 = _mm_packs_epi32(acc2, acc3);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(words0, words1));
  }
  FilterColumnsTail(rows, weights, n, blocks, bytes, out);
}
bool FilterLoopsUseSse2() { return true; }
#else
bool FilterLoopsUseSse2() { return false; }

void FilterRowBgrSse2(const uint8_t* src, uint32_t, const ContributorList& columns,
                      const std::vector<int16_t>&, std::vector<int16_t>&, uint8_t* out) {
  FilterRowBgrPortable(src, columns, out);
}

void FilterColumnsSse2(const uint8_t* const* rows, const int32_t* weights, uint32_t n, size_t bytes,
                       uint8_t* out) {
  std::vector<int32_t> scratch(bytes);
  FilterColumnsPortable(rows, weights, n, bytes, scratch.data(), out);
}
#endif

void FilterRowBgr(const uint8_t* src, uint32_t srcWidth, const ContributorList& columns,
                  const std::vector<int16_t>& split, std::vector<int16_t>& scratch, uint8_t* out) {
  if (FilterLoopsUseSse2() && !split.empty())
    return FilterRowBgrSse2(src, srcWidth, columns, split, scratch, out);
  FilterRowBgrPortable(src, columns, out);
}

void FilterColumns(const uint8_t* const* rows, const int32_t* weights, uint32_t n, size_t bytes,
                   int32_t* scratch, uint8_t* out) {
  if (FilterLoopsUseSse2()) return FilterColumnsSse2(rows, weights, n, bytes, out);
  FilterColumnsPortable(rows, weights, n, bytes, scratch, out);
}
