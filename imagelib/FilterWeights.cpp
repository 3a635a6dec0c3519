#include "imagelib/FilterWeights.h"

#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

void FilterRowGrey(const uint8_t* src, const ContributorList& columns, uint8_t* out) {
  for (uint32_t x = 0, w = columns.size(); x < w; ++x) {
    const Contributor* c = columns.begin(x);
    int32_t sum = 0;
    for (uint32_t k = 0, n = columns.count(x); k < n; ++k)
      sum += int32_t(src[c[k].index]) * c[k].weight;
    out[x] = RoundClamp16(sum);
  }
}

void InterleaveRowsPortable(const uint8_t* a, const uint8_t* b, size_t bytes, int16_t* out) {
  for (size_t i = 0; i < bytes; ++i) {
    out[2 * i] = a[i];
    out[2 * i + 1] = b[i];
  }
}

namespace {
// The pair steps' sums one value at a time: the SSE2 column loop's last
// bytes, and the whole of it without SSE2.
void FilterColumnsByPairs(const int16_t* const* pairs, const int16_t* weights, uint32_t steps,
                          size_t from, size_t to, uint8_t* out) {
  for (size_t i = from; i < to; ++i) {
    int32_t sum = 0;
    for (uint32_t k = 0; k < steps; ++k)
      sum += pairs[k][2 * i] * weights[8 * k] + pairs[k][2 * i + 1] * weights[8 * k + 1];
    out[i] = RoundClamp16(sum);
  }
}
}  // namespace

#if defined(__SSE2__)
namespace {
// Step k's eight lanes.
inline __m128i Load(const int16_t* lanes, ptrdiff_t k) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes) + k);
}

// Pixel j's lanes for a pair step from j (at pairs + 8 (j + 1): from -1):
// blue j, blue j + 1, green j, green j + 1, red j, red j + 1 (0 for the
// pixels before and after the row), and two lanes whose sum is not used.
void WidenPairs(const uint8_t* src, uint32_t width, int16_t* pairs) {
  const __m128i zero = _mm_setzero_si128();
  std::memset(pairs, 0, 16);
  for (int c = 0; c < 3; ++c) pairs[2 * c + 1] = src[c];
  pairs += 8;
  uint32_t j = 0;
  // Eight bytes from pixel j end two bytes into pixel j + 2.
  for (; j + 3 <= width; ++j) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + 3 * size_t(j)));
    const __m128i both = _mm_unpacklo_epi8(v, _mm_srli_epi64(v, 24));
    _mm_store_si128(reinterpret_cast<__m128i*>(pairs) + j, _mm_unpacklo_epi8(both, zero));
  }
  for (; j < width; ++j) {
    const uint8_t* p = src + 3 * size_t(j);
    int16_t* lanes = pairs + 8 * size_t(j);
    for (int c = 0; c < 3; ++c) {
      lanes[2 * c] = p[c];
      lanes[2 * c + 1] = j + 1 < width ? p[3 + c] : uint8_t(0);
    }
    lanes[6] = lanes[7] = 0;
  }
}

// The rounding half plus the steps step(k) gives, shifted down to the
// rounded values, as RoundClamp16 rounds (its clamp is the packs that
// follow). The common step counts are unrolled: K is their index sequence,
// or empty for a loop over steps.
template <typename StepFn, size_t... K>
inline __m128i RoundedSum(StepFn step, uint32_t, std::index_sequence<K...>) {
  __m128i acc = _mm_set1_epi32(32768);
  ((acc = _mm_add_epi32(acc, step(K))), ...);
  return _mm_srai_epi32(acc, 16);
}

template <typename StepFn>
inline __m128i RoundedSum(StepFn step, uint32_t steps, std::index_sequence<>) {
  __m128i acc = _mm_set1_epi32(32768);
  for (uint32_t k = 0; k < steps; ++k) acc = _mm_add_epi32(acc, step(k));
  return _mm_srai_epi32(acc, 16);
}

// One output pixel's steps, in the blue, green and red lanes: pairs points
// at pixel 0's lanes.
template <typename Unrolled>
inline __m128i SumOfSteps(const int16_t* pairs, const int32_t* starts, const int16_t* weights,
                          uint32_t steps, Unrolled unrolled) {
  return RoundedSum(
      [=](size_t k) { return _mm_madd_epi16(Load(pairs, starts[k]), Load(weights, ptrdiff_t(k))); },
      steps, unrolled);
}

inline void Store4(uint8_t* out, __m128i v) {
  const int32_t bytes = _mm_cvtsi128_si32(v);
  std::memcpy(out, &bytes, 4);
}

// Unrolled is the index sequence of the step count, or empty for a loop.
template <typename Unrolled>
void FilterPairedRow(const int16_t* pairs, const ContributorList& columns, uint8_t* out) {
  const Unrolled unrolled;
  const uint32_t steps = columns.steps(), width = columns.size();
  const size_t lanes = 8 * size_t(steps);
  const int32_t* starts = columns.pairStarts(0);
  const int16_t* weights = columns.pairWeights(0);
  uint32_t x = 0;
  // Four pixels a pack; each 4-byte store's last byte is the next pixel's,
  // written after it, so the last pixel goes on its own.
  for (; x + 4 < width; x += 4, out += 12, starts += 4 * steps, weights += 4 * lanes) {
    const __m128i s0 = SumOfSteps(pairs, starts, weights, steps, unrolled);
    const __m128i s1 = SumOfSteps(pairs, starts + steps, weights + lanes, steps, unrolled);
    const __m128i s2 = SumOfSteps(pairs, starts + 2 * steps, weights + 2 * lanes, steps, unrolled);
    const __m128i s3 = SumOfSteps(pairs, starts + 3 * steps, weights + 3 * lanes, steps, unrolled);
    // The saturating packs are the clamp to 0..255.
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(s0, s1), _mm_packs_epi32(s2, s3));
    Store4(out, bytes);
    Store4(out + 3, _mm_srli_si128(bytes, 4));
    Store4(out + 6, _mm_srli_si128(bytes, 8));
    Store4(out + 9, _mm_srli_si128(bytes, 12));
  }
  for (; x < width; ++x, out += 3, starts += steps, weights += lanes) {
    const __m128i words =
        _mm_packs_epi32(SumOfSteps(pairs, starts, weights, steps, unrolled), _mm_setzero_si128());
    const int32_t packed = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    out[0] = uint8_t(packed);
    out[1] = uint8_t(packed >> 8);
    out[2] = uint8_t(packed >> 16);
  }
}
}  // namespace

// Every lane of a pair step's pmaddwd is an exact 32-bit sum (16-bit
// weights times 8-bit values), so each step adds two taps of all three
// channels. Each source pixel is widened to its pair lanes once per row.
void FilterRowBgrSse2(const uint8_t* src, uint32_t srcWidth, const ContributorList& columns,
                      std::vector<int16_t>& scratch, uint8_t* out) {
  if (columns.steps() == 0) return FilterRowBgrPortable(src, columns, out);
  if (scratch.size() < (size_t(srcWidth) + 2) * 8) scratch.resize((size_t(srcWidth) + 2) * 8);
  int16_t* pairs = AlignedLanes(scratch.data());
  WidenPairs(src, srcWidth, pairs);
  pairs += 8;
  switch (columns.steps()) {
    case 1:
      return FilterPairedRow<std::make_index_sequence<1>>(pairs, columns, out);
    case 2:
      return FilterPairedRow<std::make_index_sequence<2>>(pairs, columns, out);
    case 3:
      return FilterPairedRow<std::make_index_sequence<3>>(pairs, columns, out);
    case 4:
      return FilterPairedRow<std::make_index_sequence<4>>(pairs, columns, out);
    case 5:
      return FilterPairedRow<std::make_index_sequence<5>>(pairs, columns, out);
    case 6:
      return FilterPairedRow<std::make_index_sequence<6>>(pairs, columns, out);
    default:
      return FilterPairedRow<std::index_sequence<>>(pairs, columns, out);
  }
}

void InterleaveRowsSse2(const uint8_t* a, const uint8_t* b, size_t bytes, int16_t* out) {
  const __m128i zero = _mm_setzero_si128();
  __m128i* to = reinterpret_cast<__m128i*>(out);
  size_t i = 0;
  for (; i + 16 <= bytes; i += 16, to += 4) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const __m128i low = _mm_unpacklo_epi8(x, y), high = _mm_unpackhi_epi8(x, y);
    _mm_store_si128(to, _mm_unpacklo_epi8(low, zero));
    _mm_store_si128(to + 1, _mm_unpackhi_epi8(low, zero));
    _mm_store_si128(to + 2, _mm_unpacklo_epi8(high, zero));
    _mm_store_si128(to + 3, _mm_unpackhi_epi8(high, zero));
  }
  InterleaveRowsPortable(a + i, b + i, bytes - i, out + 2 * i);
}

namespace {
// The steps of the four values from i: step k is one pmaddwd on their
// interleaved pairs.
template <typename Unrolled>
inline __m128i ColumnSum(const int16_t* const* pairs, const int16_t* weights, size_t i,
                         uint32_t steps, Unrolled unrolled) {
  return RoundedSum(
      [=](size_t k) {
        return _mm_madd_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(pairs[k] + 2 * i)),
                              Load(weights, ptrdiff_t(k)));
      },
      steps, unrolled);
}

template <typename Unrolled>
void FilterPairedColumns(const int16_t* const* pairs, const int16_t* weights, uint32_t steps,
                         size_t bytes, uint8_t* out) {
  const Unrolled unrolled;
  const size_t blocks = bytes / 16 * 16;
  for (size_t i = 0; i < blocks; i += 16) {
    const __m128i s0 = ColumnSum(pairs, weights, i, steps, unrolled);
    const __m128i s1 = ColumnSum(pairs, weights, i + 4, steps, unrolled);
    const __m128i s2 = ColumnSum(pairs, weights, i + 8, steps, unrolled);
    const __m128i s3 = ColumnSum(pairs, weights, i + 12, steps, unrolled);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_packus_epi16(_mm_packs_epi32(s0, s1), _mm_packs_epi32(s2, s3)));
  }
  FilterColumnsByPairs(pairs, weights, steps, blocks, bytes, out);
}
}  // namespace

void FilterColumnsSse2(const int16_t* const* pairs, const int16_t* weights, uint32_t steps,
                       size_t bytes, uint8_t* out) {
  switch (steps) {
    case 2:
      return FilterPairedColumns<std::make_index_sequence<2>>(pairs, weights, steps, bytes, out);
    case 3:
      return FilterPairedColumns<std::make_index_sequence<3>>(pairs, weights, steps, bytes, out);
    case 4:
      return FilterPairedColumns<std::make_index_sequence<4>>(pairs, weights, steps, bytes, out);
    case 5:
      return FilterPairedColumns<std::make_index_sequence<5>>(pairs, weights, steps, bytes, out);
    default:
      return FilterPairedColumns<std::index_sequence<>>(pairs, weights, steps, bytes, out);
  }
}
bool FilterLoopsUseSse2() { return true; }
#else
bool FilterLoopsUseSse2() { return false; }

void FilterRowBgrSse2(const uint8_t* src, uint32_t, const ContributorList& columns,
                      std::vector<int16_t>&, uint8_t* out) {
  FilterRowBgrPortable(src, columns, out);
}

void FilterColumnsSse2(const int16_t* const* pairs, const int16_t* weights, uint32_t steps,
                       size_t bytes, uint8_t* out) {
  FilterColumnsByPairs(pairs, weights, steps, 0, bytes, out);
}

void InterleaveRowsSse2(const uint8_t* a, const uint8_t* b, size_t bytes, int16_t* out) {
  InterleaveRowsPortable(a, b, bytes, out);
}
#endif

void FilterRowBgr(const uint8_t* src, uint32_t srcWidth, const ContributorList& columns,
                  std::vector<int16_t>& scratch, uint8_t* out) {
  if (FilterLoopsUseSse2()) return FilterRowBgrSse2(src, srcWidth, columns, scratch, out);
  FilterRowBgrPortable(src, columns, out);
}
