// The per-pixel arithmetic of AhdDemosaic, in plain C++.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

// The median's loops in SSE2 where there is some (not every compiler vectorises
// them); CRWPROCESS_SCALAR selects the plain forms.
#if defined(__SSE2__) && !defined(CRWPROCESS_SCALAR)
#define CRWPROCESS_MEDIAN_SSE2 1
#include <emmintrin.h>
#endif

// Hot per-pixel functions must be inlined into their row loops (the median network to
// vectorise); GCC does not always do so by itself.
#if defined(__GNUC__)
#define CRWPROCESS_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define CRWPROCESS_ALWAYS_INLINE inline
#endif

namespace crwprocess {
namespace demosaic {

inline uint16_t Clamp16(int v) {
  return static_cast<uint16_t>(v < 0 ? 0 : (v > 65535 ? 65535 : v));
}

// Green at a red or blue photosite from its two green neighbours at distance `step`,
// corrected by the second derivative of its own colour and kept between the two
// neighbours so that the correction cannot overshoot.
inline uint16_t GreenAlong(const uint16_t* cfa, int p, int step) {
  const int a = cfa[p - step], b = cfa[p + step];
  const int v = ((a + b) * 2 + cfa[p] * 2 - cfa[p - 2 * step] - cfa[p + 2 * step]) >> 2;
  const int lo = std::min(a, b), hi = std::max(a, b);
  return static_cast<uint16_t>(v < lo ? lo : (v > hi ? hi : v));
}

// A colour difference as the plain mean of the neighbours, and as chosen by the
// edges that green shows.
struct Difference {
  int mean, chosen;
};

// Colour difference at p from its neighbours at +-step: their mean, or only the
// neighbour on p's side of an edge when green says the other lies across it.
inline Difference SideDifference(const uint16_t* cfa, const uint16_t* g, int p, int step) {
  const int before = static_cast<int>(cfa[p - step]) - g[p - step];
  const int after = static_cast<int>(cfa[p + step]) - g[p + step];
  const int gradBefore = std::abs(g[p] - g[p - step]);
  const int gradAfter = std::abs(g[p] - g[p + step]);
  // Selects rather than branches: which side wins depends on the picture.
  const int mean = (before + after) / 2;
  int d = mean;
  d = gradBefore * 4 < gradAfter ? before : d;
  d = gradAfter * 4 < gradBefore ? after : d;
  return {mean, d};
}

// Colour difference at a red or blue photosite p from its four diagonal neighbours:
// their mean, or the pair on p's side of an edge that green shows.
inline Difference DiagonalDifference(const uint16_t* cfa, const uint16_t* g, int p, int w) {
  const int nw = p - w - 1, ne = p - w + 1, sw = p + w - 1, se = p + w + 1;
  auto diff = [&](int q) { return static_cast<int>(cfa[q]) - g[q]; };
  auto grad = [&](int q) { return std::abs(g[p] - g[q]); };
  const int dnw = diff(nw), dne = diff(ne), dsw = diff(sw), dse = diff(se);
  const int gnw = grad(nw), gne = grad(ne), gsw = grad(sw), gse = grad(se);
  const int left = gnw + gsw, right = gne + gse, up = gnw + gne, down = gsw + gse;
  const int mean = (dnw + dne + dsw + dse) / 4;
  int d = mean;
  d = down * 4 < up ? (dsw + dse) / 2 : d;
  d = up * 4 < down ? (dnw + dne) / 2 : d;
  d = right * 4 < left ? (dne + dse) / 2 : d;
  d = left * 4 < right ? (dnw + dsw) / 2 : d;
  return {mean, d};
}

CRWPROCESS_ALWAYS_INLINE void Order(float& a, float& b) {
  const float lo = std::min(a, b), hi = std::max(a, b);
  a = lo;
  b = hi;
}

// Lightness and chroma differences of pixel x to its neighbour q, in one direction's planes.
struct Step {
  int l, c;
};
CRWPROCESS_ALWAYS_INLINE Step Compare(const int16_t* l, const int16_t* a, const int16_t* b, int x,
                                      int q) {
  const int da = a[x] - a[q], db = b[x] - b[q];
  return {std::abs(l[x] - l[q]), da * da + db * db};
}
inline int Within(Step s, int leps, int ceps) { return (s.l <= leps) & (s.c <= ceps); }

// Green along rows (gh) and along columns (gv) at photosite p.
inline void GreenAt(const uint16_t* cfa, int p, int w, bool green, uint16_t* gh, uint16_t* gv) {
  if (green) {
    gh[p] = gv[p] = cfa[p];
    return;
  }
  gh[p] = GreenAlong(cfa, p, 1);
  gv[p] = GreenAlong(cfa, p, w);
}

// One row of red and blue of one direction, indexed by x: `own` and `other` as the
// edges choose their differences, `ownMean` and `otherMean` from the plain means.
// The homogeneity is judged on the plain ones: the choice by edges smooths the colour
// of the wrong direction too, which would then win on fine lines.
struct RedBlueRows {
  uint16_t *own, *other, *ownMean, *otherMean;
};

// Red and blue at photosite p (column x) of a row whose red or blue photosites have
// colour `own` (they are also the row neighbours of its green ones; the other colour
// lies on the diagonals and in the columns).
inline void RedBlueAt(const uint16_t* cfa, const uint16_t* g, int p, int x, int w, bool green,
                      const RedBlueRows& out) {
  if (green) {
    const Difference own = SideDifference(cfa, g, p, 1), other = SideDifference(cfa, g, p, w);
    out.own[x] = Clamp16(g[p] + own.chosen);
    out.other[x] = Clamp16(g[p] + other.chosen);
    out.ownMean[x] = Clamp16(g[p] + own.mean);
    out.otherMean[x] = Clamp16(g[p] + other.mean);
    return;
  }
  const Difference other = DiagonalDifference(cfa, g, p, w);
  out.own[x] = out.ownMean[x] = cfa[p];
  out.other[x] = Clamp16(g[p] + other.chosen);
  out.otherMean[x] = Clamp16(g[p] + other.mean);
}

// Homogeneity along rows (planes l0, a0, b0) minus that along columns (l1, a1, b1) at x:
// how many of the four neighbours lie within the tolerances, each direction judged
// against the tolerance of the neighbours it interpolated from.
CRWPROCESS_ALWAYS_INLINE int Preference(const int16_t* l0, const int16_t* a0, const int16_t* b0,
                                        const int16_t* l1, const int16_t* a1, const int16_t* b1,
                                        int x, int w) {
  const Step h0l = Compare(l0, a0, b0, x, x - 1), h0r = Compare(l0, a0, b0, x, x + 1);
  const Step h0u = Compare(l0, a0, b0, x, x - w), h0d = Compare(l0, a0, b0, x, x + w);
  const Step v1l = Compare(l1, a1, b1, x, x - 1), v1r = Compare(l1, a1, b1, x, x + 1);
  const Step v1u = Compare(l1, a1, b1, x, x - w), v1d = Compare(l1, a1, b1, x, x + w);
  const int leps = std::min(std::max(h0l.l, h0r.l), std::max(v1u.l, v1d.l));
  const int ceps = std::min(std::max(h0l.c, h0r.c), std::max(v1u.c, v1d.c));
  const int along = Within(h0l, leps, ceps) + Within(h0r, leps, ceps) + Within(h0u, leps, ceps) +
                    Within(h0d, leps, ceps);
  const int across = Within(v1l, leps, ceps) + Within(v1r, leps, ceps) + Within(v1u, leps, ceps) +
                     Within(v1d, leps, ceps);
  return along - across;
}

// The rows that Choose reads and writes, indexed by x: the preference rows above,
// at and below, each direction's red, green and blue, and the chosen green with
// red and blue as differences from it.
struct ChoiceRows {
  const int8_t *above, *at, *below;
  const uint16_t *r0, *g0, *b0, *r1, *g1, *b1;
  uint16_t* green;
  float *redDifference, *blueDifference;
};

// Pixel x takes the direction that its 3x3 neighbourhood prefers, or the mean of
// both on a tie (in halves, rounded up).
inline void ChooseAt(const ChoiceRows& rows, int x) {
  int score = 0;
  for (int q = x - 1; q <= x + 1; ++q) score += rows.above[q] + rows.at[q] + rows.below[q];
  // Weight of direction 0 in halves: 2 it wins, 0 it loses, 1 a tie (the mean).
  const int k = (score > 0) - (score < 0) + 1;
  const int g = (k * rows.g0[x] + (2 - k) * rows.g1[x] + 1) >> 1;
  rows.green[x] = static_cast<uint16_t>(g);
  rows.redDifference[x] =
      static_cast<float>(((k * rows.r0[x] + (2 - k) * rows.r1[x] + 1) >> 1) - g);
  rows.blueDifference[x] =
      static_cast<float>(((k * rows.b0[x] + (2 - k) * rows.b1[x] + 1) >> 1) - g);
}

CRWPROCESS_ALWAYS_INLINE float Median3(float a, float b, float c) {
  Order(a, b);
  return std::max(a, std::min(b, c));
}

// Each column of three values sorted: low <= middle <= high.
inline void SortColumns(const float* up, const float* mid, const float* down, float* low,
                        float* middle, float* high, int count) {
  int i = 0;
#if defined(CRWPROCESS_MEDIAN_SSE2)
  for (; i + 4 <= count; i += 4) {
    const __m128 a = _mm_loadu_ps(up + i), b = _mm_loadu_ps(mid + i), c = _mm_loadu_ps(down + i);
    const __m128 lo = _mm_min_ps(a, b), hi = _mm_max_ps(a, b);
    _mm_storeu_ps(high + i, _mm_max_ps(hi, c));
    const __m128 rest = _mm_min_ps(hi, c);
    _mm_storeu_ps(low + i, _mm_min_ps(lo, rest));
    _mm_storeu_ps(middle + i, _mm_max_ps(lo, rest));
  }
#endif
  for (; i < count; ++i) {
    float a = up[i], b = mid[i], c = down[i];
    Order(a, b);
    Order(b, c);
    Order(a, b);
    low[i] = a;
    middle[i] = b;
    high[i] = c;
  }
}

// The median of nine is the median of the largest column minimum, the median of the
// column medians and the smallest column maximum.
inline void MedianOfColumns(const float* low, const float* middle, const float* high, float* out,
                            int count) {
  int i = 0;
#if defined(CRWPROCESS_MEDIAN_SSE2)
  auto median3 = [](__m128 a, __m128 b, __m128 c) {
    return _mm_max_ps(_mm_min_ps(a, b), _mm_min_ps(_mm_max_ps(a, b), c));
  };
  for (; i + 4 <= count; i += 4) {
    const __m128 lows = _mm_max_ps(_mm_max_ps(_mm_loadu_ps(low + i), _mm_loadu_ps(low + i + 1)),
                                   _mm_loadu_ps(low + i + 2));
    const __m128 highs = _mm_min_ps(_mm_min_ps(_mm_loadu_ps(high + i), _mm_loadu_ps(high + i + 1)),
                                    _mm_loadu_ps(high + i + 2));
    const __m128 middles = median3(_mm_loadu_ps(middle + i), _mm_loadu_ps(middle + i + 1),
                                   _mm_loadu_ps(middle + i + 2));
    _mm_storeu_ps(out + i, median3(lows, middles, highs));
  }
#endif
  for (; i < count; ++i) {
    const float lows = std::max(std::max(low[i], low[i + 1]), low[i + 2]);
    const float highs = std::min(std::min(high[i], high[i + 1]), high[i + 2]);
    out[i] = Median3(lows, Median3(middle[i], middle[i + 1], middle[i + 2]), highs);
  }
}

// The 3x3 medians of row `mid` from `from` to `to`; `out` must not be an input. Each
// column is sorted once for the three windows that share it. No branches, so the
// loops vectorise; floats (exact for integer differences) because SSE2 has their
// minimum and maximum in one instruction, but not those of 32-bit integers.
inline void MedianRow(const float* up, const float* mid, const float* down, float* out, int from,
                      int to) {
  constexpr int kChunk = 64;
  float low[kChunk + 2], middle[kChunk + 2], high[kChunk + 2];
  for (int base = from; base < to; base += kChunk) {
    const int n = std::min(kChunk, to - base);
    SortColumns(up + base - 1, mid + base - 1, down + base - 1, low, middle, high, n + 2);
    MedianOfColumns(low, middle, high, out + base, n);
  }
}

}  // namespace demosaic
}  // namespace crwprocess
