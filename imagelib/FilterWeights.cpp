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
  split.resize(total * 2);
  int16_t* lanes = split.data();
  for (uint32_t x = 0; x < n; ++x) {
    const Contributor* c = columns.begin(x);
    for (uint32_t k = 0; k < columns.count(x); ++k, lanes += 2) {
      const int32_t w = c[k].weight;
      const int32_t hi = w >> 7, lo = w & 127;
      if (hi < -32768 || hi > 32767) return {};  // cannot happen for the kernels' weights
      lanes[0] = int16_t(lo);
      lanes[1] = int16_t(hi);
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
namespace {
// One tap's lo, hi in every pair of lanes; the fourth lane's sum is not used.
inline __m128i Pair(const int16_t* w) {
  int32_t pair;
  std::memcpy(&pair, w, 4);
  return _mm_set1_epi32(pair);
}

// The rounding half plus Σ pixel × weight over m taps, in the blue, green
// and red lanes.
inline __m128i SumOfTaps(const __m128i* pixels, const Contributor* c, uint32_t m,
                         const int16_t* w) {
  __m128i acc = _mm_set1_epi32(32768), odd = _mm_setzero_si128();
  const auto tap = [](const __m128i* pixel, __m128i weight) {
    return _mm_madd_epi16(_mm_load_si128(pixel), weight);
  };
  uint32_t k = 0;
  if (m != 0 && c[m - 1].index - c[0].index == int32_t(m) - 1) {
    // Taps on consecutive pixels (all but the mirrored ends): no index loads,
    // and two taps' lo, hi pairs a load, each spread over the lanes.
    const __m128i* p = pixels + c[0].index;
    for (; k + 2 <= m; k += 2) {
      const __m128i two = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(w + 2 * size_t(k)));
      acc = _mm_add_epi32(acc, tap(p + k, _mm_shuffle_epi32(two, 0x00)));
      odd = _mm_add_epi32(odd, tap(p + k + 1, _mm_shuffle_epi32(two, 0x55)));
    }
    if (k < m) acc = _mm_add_epi32(acc, tap(p + k, Pair(w + 2 * size_t(k))));
  } else {
    for (; k < m; ++k) acc = _mm_add_epi32(acc, tap(pixels + c[k].index, Pair(w + 2 * size_t(k))));
  }
  return _mm_add_epi32(acc, odd);
}
}  // namespace

// value × w = value × lo + (128 × value) × hi: every lane fits 16 bits, so
// one pmaddwd gives the exact 32-bit product of all three channels. Each
// source pixel is widened to its lanes once per row, not once per tap.
void FilterRowBgrSse2(const uint8_t* src, uint32_t srcWidth, const ContributorList& columns,
                      const std::vector<int16_t>& split, std::vector<int16_t>& scratch,
                      uint8_t* out) {
  const __m128i zero = _mm_setzero_si128();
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
  const uint32_t n = columns.size();
  uint32_t x = 0;
  // Two output pixels a step: one pack and fewer stores.
  for (; x + 1 < n; x += 2, out += 6) {
    const uint32_t m = columns.count(x), md = columns.count(x + 1);
    const __m128i acc = SumOfTaps(pixels, columns.begin(x), m, w);
    const __m128i accd = SumOfTaps(pixels, columns.begin(x + 1), md, w + 2 * size_t(m));
    w += 2 * (size_t(m) + md);
    // The saturating packs are the clamp to 0..255.
    const __m128i words = _mm_packs_epi32(_mm_srai_epi32(acc, 16), _mm_srai_epi32(accd, 16));
    const __m128i bytes = _mm_packus_epi16(words, zero);
    const int32_t first = _mm_cvtsi128_si32(bytes);
    const int32_t second = _mm_cvtsi128_si32(_mm_srli_si128(bytes, 4));
    std::memcpy(out, &first, 4);  // its fourth byte is the second pixel's, written next
    const uint16_t blueGreen = uint16_t(second);
    std::memcpy(out + 3, &blueGreen, 2);
    out[5] = uint8_t(second >> 16);
  }
  if (x < n) {
    const __m128i acc = SumOfTaps(pixels, columns.begin(x), columns.count(x), w);
    // Lanes past the three channels hold the next pixel's sums: not stored.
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
