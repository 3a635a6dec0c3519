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

// Green at a red or blue photosite c from its two green neighbours a and b,
// corrected by the second derivative of its own colour (farA and farB, two steps
// away) and kept between the two neighbours so that the correction cannot overshoot.
inline uint16_t GreenBetween(int a, int b, int c, int farA, int farB) {
  const int v = ((a + b) * 2 + c * 2 - farA - farB) >> 2;
  const int lo = std::min(a, b), hi = std::max(a, b);
  return static_cast<uint16_t>(v < lo ? lo : (v > hi ? hi : v));
}

// A colour difference as the plain mean of the neighbours, and as chosen by the
// edges that green shows.
struct Difference {
  int mean, chosen;
};

// Colour difference at a photosite of green gp from its neighbours before and
// after it (photosite and green values): their mean, or only the neighbour on its
// side of an edge when green says the other lies across it.
inline Difference SideDifference(int gp, int cBefore, int gBefore, int cAfter, int gAfter) {
  const int before = cBefore - gBefore, after = cAfter - gAfter;
  const int gradBefore = std::abs(gp - gBefore), gradAfter = std::abs(gp - gAfter);
  // Selects rather than branches: which side wins depends on the picture.
  const int mean = (before + after) / 2;
  int d = mean;
  d = gradBefore * 4 < gradAfter ? before : d;
  d = gradAfter * 4 < gradBefore ? after : d;
  return {mean, d};
}

// Rows y - 1, y and y + 1 of the photosites and of one direction's green, indexed by x.
struct RedBlueWindow {
  const uint16_t *cUp, *c, *cDown, *gUp, *g, *gDown;
};

// Colour difference at the red or blue photosite x from its four diagonal
// neighbours: their mean, or the pair on its side of an edge that green shows.
inline Difference DiagonalDifference(const RedBlueWindow& w, int x) {
  const int gp = w.g[x];
  const int dnw = w.cUp[x - 1] - w.gUp[x - 1], dne = w.cUp[x + 1] - w.gUp[x + 1],
            dsw = w.cDown[x - 1] - w.gDown[x - 1], dse = w.cDown[x + 1] - w.gDown[x + 1];
  const int gnw = std::abs(gp - w.gUp[x - 1]), gne = std::abs(gp - w.gUp[x + 1]),
            gsw = std::abs(gp - w.gDown[x - 1]), gse = std::abs(gp - w.gDown[x + 1]);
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

// One row of one direction's CIELab planes, indexed by x.
struct LabRow {
  const int16_t *l, *a, *b;
};
// Rows y - 1, y and y + 1 of one direction's CIELab planes.
struct LabWindow {
  LabRow up, at, down;
};

// Lightness and chroma differences of pixel x of row p to pixel xq of row q.
struct Step {
  int l, c;
};
CRWPROCESS_ALWAYS_INLINE Step Compare(const LabRow& p, int x, const LabRow& q, int xq) {
  const int da = p.a[x] - q.a[xq], db = p.b[x] - q.b[xq];
  return {std::abs(p.l[x] - q.l[xq]), da * da + db * db};
}
inline int Within(Step s, int leps, int ceps) { return (s.l <= leps) & (s.c <= ceps); }

// Rows y - 2 .. y + 2 of the photosites, indexed by x.
struct CfaWindow {
  const uint16_t *up2, *up, *at, *down, *down2;
};

// Green along rows (gh) and along columns (gv) at photosite x, rows indexed by x.
inline void GreenAt(const CfaWindow& c, int x, bool green, uint16_t* gh, uint16_t* gv) {
  if (green) {
    gh[x] = gv[x] = c.at[x];
    return;
  }
  gh[x] = GreenBetween(c.at[x - 1], c.at[x + 1], c.at[x], c.at[x - 2], c.at[x + 2]);
  gv[x] = GreenBetween(c.up[x], c.down[x], c.at[x], c.up2[x], c.down2[x]);
}

// One row of red and blue of one direction, indexed by x: `own` and `other` as the
// edges choose their differences, `ownMean` and `otherMean` from the plain means.
// The homogeneity is judged on the plain ones: the choice by edges smooths the colour
// of the wrong direction too, which would then win on fine lines.
struct RedBlueRows {
  uint16_t *own, *other, *ownMean, *otherMean;
};

// Red and blue at photosite x of a row whose red or blue photosites have colour
// `own` (they are also the row neighbours of its green ones; the other colour lies
// on the diagonals and in the columns).
inline void RedBlueAt(const RedBlueWindow& w, int x, bool green, const RedBlueRows& out) {
  const int gp = w.g[x];
  if (green) {
    const Difference own = SideDifference(gp, w.c[x - 1], w.g[x - 1], w.c[x + 1], w.g[x + 1]),
                     other = SideDifference(gp, w.cUp[x], w.gUp[x], w.cDown[x], w.gDown[x]);
    out.own[x] = Clamp16(gp + own.chosen);
    out.other[x] = Clamp16(gp + other.chosen);
    out.ownMean[x] = Clamp16(gp + own.mean);
    out.otherMean[x] = Clamp16(gp + other.mean);
    return;
  }
  const Difference other = DiagonalDifference(w, x);
  out.own[x] = out.ownMean[x] = w.c[x];
  out.other[x] = Clamp16(gp + other.chosen);
  out.otherMean[x] = Clamp16(gp + other.mean);
}

// Homogeneity along rows (d0) minus that along columns (d1) at x: how many of the
// four neighbours lie within the tolerances, each direction judged against the
// tolerance of the neighbours it interpolated from.
CRWPROCESS_ALWAYS_INLINE int Preference(const LabWindow& d0, const LabWindow& d1, int x) {
  const Step h0l = Compare(d0.at, x, d0.at, x - 1), h0r = Compare(d0.at, x, d0.at, x + 1);
  const Step h0u = Compare(d0.at, x, d0.up, x), h0d = Compare(d0.at, x, d0.down, x);
  const Step v1l = Compare(d1.at, x, d1.at, x - 1), v1r = Compare(d1.at, x, d1.at, x + 1);
  const Step v1u = Compare(d1.at, x, d1.up, x), v1d = Compare(d1.at, x, d1.down, x);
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
