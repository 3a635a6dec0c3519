#include "develop/pssdk/process/AhdDemosaic.h"

#include <algorithm>
#include <cstdlib>

#if defined(__SSE2__) && !defined(CRWPROCESS_SCALAR)
#include <emmintrin.h>  // SSE2; CRWPROCESS_SCALAR selects the plain C++ forms
#endif

namespace crwprocess {

namespace {
inline uint16_t Clamp16(int v) { return static_cast<uint16_t>(v < 0 ? 0 : (v > 65535 ? 65535 : v)); }

// Green at a red or blue photosite from its two green neighbours at distance `step`,
// corrected by the second derivative of its own colour and kept between the two
// neighbours so that the correction cannot overshoot.
inline uint16_t GreenAlong(const uint16_t* cfa, int p, int step) {
  const int a = cfa[p - step], b = cfa[p + step];
  const int v = ((a + b) * 2 + cfa[p] * 2 - cfa[p - 2 * step] - cfa[p + 2 * step]) >> 2;
  const int lo = std::min(a, b), hi = std::max(a, b);
  return static_cast<uint16_t>(v < lo ? lo : (v > hi ? hi : v));
}

// Colour difference at p from its neighbours at +-step: their mean, or only the
// neighbour on p's side of an edge when green says the other lies across it.
inline int SideDifference(const uint16_t* cfa, const uint16_t* g, int p, int step) {
  const int before = static_cast<int>(cfa[p - step]) - g[p - step];
  const int after = static_cast<int>(cfa[p + step]) - g[p + step];
  const int gradBefore = std::abs(g[p] - g[p - step]);
  const int gradAfter = std::abs(g[p] - g[p + step]);
  // Selects rather than branches: which side wins depends on the picture.
  int d = (before + after) / 2;
  d = gradBefore * 4 < gradAfter ? before : d;
  d = gradAfter * 4 < gradBefore ? after : d;
  return d;
}

// Colour difference at a red or blue photosite p from its four diagonal neighbours:
// their mean, or the pair on p's side of an edge that green shows.
inline int DiagonalDifference(const uint16_t* cfa, const uint16_t* g, int p, int w) {
  const int nw = p - w - 1, ne = p - w + 1, sw = p + w - 1, se = p + w + 1;
  auto diff = [&](int q) { return static_cast<int>(cfa[q]) - g[q]; };
  auto grad = [&](int q) { return std::abs(g[p] - g[q]); };
  const int dnw = diff(nw), dne = diff(ne), dsw = diff(sw), dse = diff(se);
  const int gnw = grad(nw), gne = grad(ne), gsw = grad(sw), gse = grad(se);
  const int left = gnw + gsw, right = gne + gse, up = gnw + gne, down = gsw + gse;
  int d = (dnw + dne + dsw + dse) / 4;
  d = down * 4 < up ? (dsw + dse) / 2 : d;
  d = up * 4 < down ? (dnw + dne) / 2 : d;
  d = right * 4 < left ? (dne + dse) / 2 : d;
  d = left * 4 < right ? (dnw + dsw) / 2 : d;
  return d;
}

inline void Order(float& a, float& b) {
  const float lo = std::min(a, b), hi = std::max(a, b);
  a = lo;
  b = hi;
}

// Median of nine by a fixed exchange network: no branches, so loops over it
// vectorise. Floats (exact for these integers) because SSE2 has their minimum and
// maximum in one instruction, but not those of 32-bit integers.
inline float Median9(float p0, float p1, float p2, float p3, float p4, float p5, float p6, float p7, float p8) {
  Order(p1, p2); Order(p4, p5); Order(p7, p8);
  Order(p0, p1); Order(p3, p4); Order(p6, p7);
  Order(p1, p2); Order(p4, p5); Order(p7, p8);
  p3 = std::max(p0, p3);
  p5 = std::min(p5, p8);
  Order(p4, p7);
  p6 = std::max(p3, p6);
  p4 = std::max(p1, p4);
  p2 = std::min(p2, p5);
  p4 = std::min(p4, p7);
  Order(p4, p2);
  p4 = std::max(p6, p4);
  return std::min(p4, p2);
}
}  // namespace

AhdDemosaic::AhdDemosaic(const Matrix3& cameraToSrgb) : lab_(cameraToSrgb) {}

void AhdDemosaic::Run(const uint16_t* cfa, int width, int height, const uint8_t pattern[2][2],
                      uint16_t* const rgb[3]) {
  if (width <= 2 * kMargin || height <= 2 * kMargin) return;
  const size_t n = static_cast<size_t>(width) * height;
  for (Direction& dir : dirs_) {
    for (auto& plane : dir.rgb) plane.resize(n);
    for (auto& plane : dir.lab) plane.resize(n);
  }
  preference_.resize(n);
  columnSums_.resize(width);
  weights_.resize(width);
  green_.resize(n);
  for (auto& plane : difference_) plane.resize(n);
  median_.resize(width);
  InterpolateGreen(cfa, width, height, pattern);
  for (Direction& dir : dirs_) InterpolateRedBlue(cfa, width, height, pattern, dir);
  MeasureHomogeneity(width, height);
  Choose(width, height);
  MedianOfDifferences(width, height, rgb);
}

namespace {
#if defined(__SSE2__) && !defined(CRWPROCESS_SCALAR)
// Eight photosites of a row at a time, as the four of each parity in 32-bit lanes;
// the same arithmetic as SideDifference and DiagonalDifference.
struct Lanes {
  const uint16_t* row;
  // Values at x, x + 2, x + 4, x + 6.
  __m128i At(int x) const {
    if ((x & 1) == 0) return _mm_and_si128(Load(row + x), _mm_set1_epi32(0xFFFF));
    return _mm_srli_epi32(Load(row + x - 1), 16);
  }
  static __m128i Load(const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
};

inline __m128i Abs32(__m128i v) {
  const __m128i sign = _mm_srai_epi32(v, 31);
  return _mm_sub_epi32(_mm_xor_si128(v, sign), sign);
}
inline __m128i Select(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}
// Signed division truncating toward zero, as C++ does.
inline __m128i Half(__m128i v) { return _mm_srai_epi32(_mm_add_epi32(v, _mm_srli_epi32(v, 31)), 1); }
inline __m128i Quarter(__m128i v) {
  return _mm_srai_epi32(_mm_add_epi32(v, _mm_and_si128(_mm_srai_epi32(v, 31), _mm_set1_epi32(3))), 2);
}
inline __m128i Clamp16x4(__m128i v) {
  v = _mm_and_si128(v, _mm_cmpgt_epi32(v, _mm_setzero_si128()));
  const __m128i top = _mm_set1_epi32(65535);
  return Select(_mm_cmpgt_epi32(v, top), top, v);
}
// `less * 4 < more`
inline __m128i Dominates(__m128i less, __m128i more) { return _mm_cmpgt_epi32(more, _mm_slli_epi32(less, 2)); }

inline __m128i Side4(__m128i gp, __m128i cBefore, __m128i gBefore, __m128i cAfter, __m128i gAfter) {
  const __m128i before = _mm_sub_epi32(cBefore, gBefore), after = _mm_sub_epi32(cAfter, gAfter);
  const __m128i gradBefore = Abs32(_mm_sub_epi32(gp, gBefore)), gradAfter = Abs32(_mm_sub_epi32(gp, gAfter));
  __m128i d = Half(_mm_add_epi32(before, after));
  d = Select(Dominates(gradBefore, gradAfter), before, d);
  return Select(Dominates(gradAfter, gradBefore), after, d);
}

// Writes x .. x + 7 of the row's two planes; x is even.
inline void RedBlue8(const Lanes& c, const Lanes& g, const Lanes& cUp, const Lanes& gUp, const Lanes& cDown,
                     const Lanes& gDown, int x, int greenParity, uint16_t* ownRow, uint16_t* otherRow) {
  // Green photosites: the own colour along the row, the other along the column.
  const int xg = x + greenParity;
  const __m128i gG = g.At(xg);
  const __m128i ownAtGreen = Clamp16x4(_mm_add_epi32(gG, Side4(gG, c.At(xg - 1), g.At(xg - 1), c.At(xg + 1), g.At(xg + 1))));
  const __m128i otherAtGreen = Clamp16x4(_mm_add_epi32(gG, Side4(gG, cUp.At(xg), gUp.At(xg), cDown.At(xg), gDown.At(xg))));
  // Red and blue photosites: their own value, the other colour from the diagonals.
  const int xn = x + 1 - greenParity;
  const __m128i gN = g.At(xn);
  const __m128i gnw = gUp.At(xn - 1), gne = gUp.At(xn + 1), gsw = gDown.At(xn - 1), gse = gDown.At(xn + 1);
  const __m128i dnw = _mm_sub_epi32(cUp.At(xn - 1), gnw), dne = _mm_sub_epi32(cUp.At(xn + 1), gne);
  const __m128i dsw = _mm_sub_epi32(cDown.At(xn - 1), gsw), dse = _mm_sub_epi32(cDown.At(xn + 1), gse);
  const __m128i anw = Abs32(_mm_sub_epi32(gN, gnw)), ane = Abs32(_mm_sub_epi32(gN, gne));
  const __m128i asw = Abs32(_mm_sub_epi32(gN, gsw)), ase = Abs32(_mm_sub_epi32(gN, gse));
  const __m128i left = _mm_add_epi32(anw, asw), right = _mm_add_epi32(ane, ase);
  const __m128i up = _mm_add_epi32(anw, ane), down = _mm_add_epi32(asw, ase);
  __m128i d = Quarter(_mm_add_epi32(_mm_add_epi32(dnw, dne), _mm_add_epi32(dsw, dse)));
  d = Select(Dominates(down, up), Half(_mm_add_epi32(dsw, dse)), d);
  d = Select(Dominates(up, down), Half(_mm_add_epi32(dnw, dne)), d);
  d = Select(Dominates(right, left), Half(_mm_add_epi32(dne, dse)), d);
  d = Select(Dominates(left, right), Half(_mm_add_epi32(dnw, dsw)), d);
  const __m128i otherAtColour = Clamp16x4(_mm_add_epi32(gN, d));
  const __m128i ownAtColour = c.At(xn);
  // Back to photosite order: even positions in the low halves, odd in the high.
  const __m128i ownEven = greenParity == 0 ? ownAtGreen : ownAtColour;
  const __m128i ownOdd = greenParity == 0 ? ownAtColour : ownAtGreen;
  const __m128i otherEven = greenParity == 0 ? otherAtGreen : otherAtColour;
  const __m128i otherOdd = greenParity == 0 ? otherAtColour : otherAtGreen;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(ownRow + x), _mm_or_si128(ownEven, _mm_slli_epi32(ownOdd, 16)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(otherRow + x), _mm_or_si128(otherEven, _mm_slli_epi32(otherOdd, 16)));
}

inline __m128i Min32x4(__m128i a, __m128i b) { return Select(_mm_cmpgt_epi32(a, b), b, a); }
inline __m128i Max32x4(__m128i a, __m128i b) { return Select(_mm_cmpgt_epi32(a, b), a, b); }

// GreenAlong for four photosites: neighbours a, b at one step, c2m, c2p at two.
inline __m128i GreenAlong4(__m128i centre, __m128i a, __m128i b, __m128i c2m, __m128i c2p) {
  const __m128i twice = _mm_slli_epi32(_mm_add_epi32(a, b), 1);
  const __m128i v = _mm_srai_epi32(
      _mm_sub_epi32(_mm_add_epi32(twice, _mm_slli_epi32(centre, 1)), _mm_add_epi32(c2m, c2p)), 2);
  return Min32x4(Max32x4(v, Min32x4(a, b)), Max32x4(a, b));
}

// Writes x .. x + 7 of both green planes' row; x is even.
inline void Green8(const Lanes& c, const Lanes& up1, const Lanes& down1, const Lanes& up2, const Lanes& down2,
                   int x, int greenParity, uint16_t* ghRow, uint16_t* gvRow) {
  const int xn = x + 1 - greenParity;
  const __m128i centre = c.At(xn);
  const __m128i along = GreenAlong4(centre, c.At(xn - 1), c.At(xn + 1), c.At(xn - 2), c.At(xn + 2));
  const __m128i down = GreenAlong4(centre, up1.At(xn), down1.At(xn), up2.At(xn), down2.At(xn));
  const __m128i green = c.At(x + greenParity);
  const __m128i hEven = greenParity == 0 ? green : along, hOdd = greenParity == 0 ? along : green;
  const __m128i vEven = greenParity == 0 ? green : down, vOdd = greenParity == 0 ? down : green;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(ghRow + x), _mm_or_si128(hEven, _mm_slli_epi32(hOdd, 16)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(gvRow + x), _mm_or_si128(vEven, _mm_slli_epi32(vOdd, 16)));
}
#endif
}  // namespace

void AhdDemosaic::InterpolateGreen(const uint16_t* cfa, int w, int h, const uint8_t pattern[2][2]) {
  uint16_t* gh = dirs_[0].rgb[kGreen].data();
  uint16_t* gv = dirs_[1].rgb[kGreen].data();
  for (int y = 2; y < h - 2; ++y) {
    const int row = y * w;
    const int greenParity = pattern[y & 1][0] == kGreen ? 0 : 1;
    auto one = [&](int x) {
      const int p = row + x;
      if ((x & 1) == greenParity) {
        gh[p] = gv[p] = cfa[p];
        return;
      }
      gh[p] = GreenAlong(cfa, p, 1);
      gv[p] = GreenAlong(cfa, p, w);
    };
    int x = 2;
#if defined(__SSE2__) && !defined(CRWPROCESS_SCALAR)
    for (; x < 4; ++x) one(x);
    const Lanes c{cfa + row}, up1{cfa + row - w}, down1{cfa + row + w}, up2{cfa + row - 2 * w},
        down2{cfa + row + 2 * w};
    for (; x + 8 <= w - 2; x += 8) Green8(c, up1, down1, up2, down2, x, greenParity, gh + row, gv + row);
#endif
    for (; x < w - 2; ++x) one(x);
  }
}

void AhdDemosaic::InterpolateRedBlue(const uint16_t* cfa, int w, int h, const uint8_t pattern[2][2],
                                     Direction& dir) {
  const uint16_t* g = dir.rgb[kGreen].data();
  for (int y = 3; y < h - 3; ++y) {
    const uint8_t* colours = pattern[y & 1];
    const int row = y * w;
    // The row's red or blue photosites (`own`) are also the row neighbours of its
    // green ones; the other colour lies on the diagonals and in the columns.
    const int greenParity = colours[0] == kGreen ? 0 : 1;
    const uint8_t own = colours[1 - greenParity];
    uint16_t* ownPlane = dir.rgb[own].data();
    uint16_t* otherPlane = dir.rgb[kRed + kBlue - own].data();
    auto one = [&](int x) {
      const int p = row + x;
      if ((x & 1) == greenParity) {
        ownPlane[p] = Clamp16(g[p] + SideDifference(cfa, g, p, 1));
        otherPlane[p] = Clamp16(g[p] + SideDifference(cfa, g, p, w));
        return;
      }
      ownPlane[p] = cfa[p];
      otherPlane[p] = Clamp16(g[p] + DiagonalDifference(cfa, g, p, w));
    };
    int x = 3;
#if defined(__SSE2__) && !defined(CRWPROCESS_SCALAR)
    one(x++);
    const Lanes c{cfa + row}, gr{g + row}, cUp{cfa + row - w}, gUp{g + row - w}, cDown{cfa + row + w},
        gDown{g + row + w};
    for (; x + 8 <= w - 3; x += 8) RedBlue8(c, gr, cUp, gUp, cDown, gDown, x, greenParity, ownPlane + row, otherPlane + row);
#endif
    for (; x < w - 3; ++x) one(x);
    const int from = row + 3, count = w - 6;
    lab_.ConvertRow(dir.rgb[kRed].data() + from, dir.rgb[kGreen].data() + from, dir.rgb[kBlue].data() + from,
                    dir.lab[0].data() + from, dir.lab[1].data() + from, dir.lab[2].data() + from, count);
  }
}

namespace {
// Lightness and chroma differences of pixel x to its neighbour q, in one direction's planes.
struct Step {
  int l, c;
};
inline Step Compare(const int16_t* l, const int16_t* a, const int16_t* b, int x, int q) {
  const int da = a[x] - a[q], db = b[x] - b[q];
  return {std::abs(l[x] - l[q]), da * da + db * db};
}
inline int Within(Step s, int leps, int ceps) { return (s.l <= leps) & (s.c <= ceps); }

#if defined(__SSE2__) && !defined(CRWPROCESS_SCALAR)
// Eight pixels at a time; the same arithmetic as the scalar form (the chroma
// differences of CIELab x 16 fit in 16 bits, their squares in 32).
struct Steps8 {
  __m128i l, cLow, cHigh;
};
inline __m128i Load(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Max32(__m128i a, __m128i b) {
  const __m128i gt = _mm_cmpgt_epi32(a, b);
  return _mm_or_si128(_mm_and_si128(gt, a), _mm_andnot_si128(gt, b));
}
inline __m128i Min32(__m128i a, __m128i b) {
  const __m128i gt = _mm_cmpgt_epi32(a, b);
  return _mm_or_si128(_mm_and_si128(gt, b), _mm_andnot_si128(gt, a));
}
inline Steps8 Compare8(const int16_t* l, const int16_t* a, const int16_t* b, int x, int q) {
  const __m128i dl = _mm_sub_epi16(Load(l + x), Load(l + q));
  const __m128i da = _mm_sub_epi16(Load(a + x), Load(a + q));
  const __m128i db = _mm_sub_epi16(Load(b + x), Load(b + q));
  const __m128i low = _mm_unpacklo_epi16(da, db), high = _mm_unpackhi_epi16(da, db);
  return {_mm_max_epi16(dl, _mm_sub_epi16(_mm_setzero_si128(), dl)), _mm_madd_epi16(low, low),
          _mm_madd_epi16(high, high)};
}
// -1 in the lanes where the step is outside the tolerances, else 0.
inline __m128i Outside8(const Steps8& s, __m128i leps, __m128i cepsLow, __m128i cepsHigh) {
  const __m128i c = _mm_packs_epi32(_mm_cmpgt_epi32(s.cLow, cepsLow), _mm_cmpgt_epi32(s.cHigh, cepsHigh));
  return _mm_or_si128(_mm_cmpgt_epi16(s.l, leps), c);
}

// Returns the first x it did not do.
int MeasureHomogeneity8(const int16_t* l0, const int16_t* a0, const int16_t* b0, const int16_t* l1,
                        const int16_t* a1, const int16_t* b1, int8_t* pref, int x, int end, int w) {
  for (; x + 8 <= end; x += 8) {
    const Steps8 h0l = Compare8(l0, a0, b0, x, x - 1), h0r = Compare8(l0, a0, b0, x, x + 1);
    const Steps8 h0u = Compare8(l0, a0, b0, x, x - w), h0d = Compare8(l0, a0, b0, x, x + w);
    const Steps8 v1l = Compare8(l1, a1, b1, x, x - 1), v1r = Compare8(l1, a1, b1, x, x + 1);
    const Steps8 v1u = Compare8(l1, a1, b1, x, x - w), v1d = Compare8(l1, a1, b1, x, x + w);
    const __m128i leps = _mm_min_epi16(_mm_max_epi16(h0l.l, h0r.l), _mm_max_epi16(v1u.l, v1d.l));
    const __m128i cLow = Min32(Max32(h0l.cLow, h0r.cLow), Max32(v1u.cLow, v1d.cLow));
    const __m128i cHigh = Min32(Max32(h0l.cHigh, h0r.cHigh), Max32(v1u.cHigh, v1d.cHigh));
    // along - across = (4 - misses along) - (4 - misses across); a miss counts -1.
    __m128i score = _mm_add_epi16(_mm_add_epi16(Outside8(h0l, leps, cLow, cHigh), Outside8(h0r, leps, cLow, cHigh)),
                                  _mm_add_epi16(Outside8(h0u, leps, cLow, cHigh), Outside8(h0d, leps, cLow, cHigh)));
    score = _mm_sub_epi16(score, _mm_add_epi16(_mm_add_epi16(Outside8(v1l, leps, cLow, cHigh), Outside8(v1r, leps, cLow, cHigh)),
                                               _mm_add_epi16(Outside8(v1u, leps, cLow, cHigh), Outside8(v1d, leps, cLow, cHigh))));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(pref + x), _mm_packs_epi16(score, score));
  }
  return x;
}
#endif
}  // namespace

void AhdDemosaic::MeasureHomogeneity(int w, int h) {
  for (int y = 4; y < h - 4; ++y) {
    const int row = y * w;
    const int16_t* l0 = dirs_[0].lab[0].data() + row;
    const int16_t* a0 = dirs_[0].lab[1].data() + row;
    const int16_t* b0 = dirs_[0].lab[2].data() + row;
    const int16_t* l1 = dirs_[1].lab[0].data() + row;
    const int16_t* a1 = dirs_[1].lab[1].data() + row;
    const int16_t* b1 = dirs_[1].lab[2].data() + row;
    int8_t* pref = preference_.data() + row;
    int x = 4;
#if defined(__SSE2__) && !defined(CRWPROCESS_SCALAR)
    x = MeasureHomogeneity8(l0, a0, b0, l1, a1, b1, pref, x, w - 4, w);
#endif
    for (; x < w - 4; ++x) {
      // Left, right, upper and lower neighbour, per direction.
      const Step h0l = Compare(l0, a0, b0, x, x - 1), h0r = Compare(l0, a0, b0, x, x + 1);
      const Step h0u = Compare(l0, a0, b0, x, x - w), h0d = Compare(l0, a0, b0, x, x + w);
      const Step v1l = Compare(l1, a1, b1, x, x - 1), v1r = Compare(l1, a1, b1, x, x + 1);
      const Step v1u = Compare(l1, a1, b1, x, x - w), v1d = Compare(l1, a1, b1, x, x + w);
      // Each direction is judged against the tolerance of the neighbours it interpolated from.
      const int leps = std::min(std::max(h0l.l, h0r.l), std::max(v1u.l, v1d.l));
      const int ceps = std::min(std::max(h0l.c, h0r.c), std::max(v1u.c, v1d.c));
      const int along = Within(h0l, leps, ceps) + Within(h0r, leps, ceps) + Within(h0u, leps, ceps) +
                        Within(h0d, leps, ceps);
      const int across = Within(v1l, leps, ceps) + Within(v1r, leps, ceps) + Within(v1u, leps, ceps) +
                         Within(v1d, leps, ceps);
      pref[x] = static_cast<int8_t>(along - across);
    }
  }
}

void AhdDemosaic::Choose(int w, int h) {
  int16_t* sums = columnSums_.data();
  const int m = kMargin - 2;
  for (int y = m; y < h - m; ++y) {
    const int row = y * w;
    const int8_t* mid = preference_.data() + row;
    for (int x = m - 1; x <= w - m; ++x) sums[x] = static_cast<int16_t>(mid[x - w] + mid[x] + mid[x + w]);
    const uint16_t* r0 = dirs_[0].rgb[kRed].data() + row;
    const uint16_t* g0 = dirs_[0].rgb[kGreen].data() + row;
    const uint16_t* b0 = dirs_[0].rgb[kBlue].data() + row;
    const uint16_t* r1 = dirs_[1].rgb[kRed].data() + row;
    const uint16_t* g1 = dirs_[1].rgb[kGreen].data() + row;
    const uint16_t* b1 = dirs_[1].rgb[kBlue].data() + row;
    uint16_t* green = green_.data() + row;
    float* dr = difference_[0].data() + row;
    float* db = difference_[1].data() + row;
    int32_t* weights = weights_.data();
    for (int x = m; x < w - m; ++x) {
      const int score = sums[x - 1] + sums[x] + sums[x + 1];
      // Weight of direction 0 in halves: 2 it wins, 0 it loses, 1 a tie (the mean).
      weights[x] = (score > 0) - (score < 0) + 1;
    }
    // Separate loops per output type, which GCC vectorises.
    for (int x = m; x < w - m; ++x) {
      const int k = weights[x];
      green[x] = static_cast<uint16_t>((k * g0[x] + (2 - k) * g1[x] + 1) >> 1);
    }
    for (int x = m; x < w - m; ++x) {
      const int k = weights[x], gg = green[x];
      dr[x] = static_cast<float>(((k * r0[x] + (2 - k) * r1[x] + 1) >> 1) - gg);
      db[x] = static_cast<float>(((k * b0[x] + (2 - k) * b1[x] + 1) >> 1) - gg);
    }
  }
}

namespace {
void MedianRow(const float* up, const float* mid, const float* down, float* out, int from, int to) {
  for (int x = from; x < to; ++x)
    out[x] = Median9(up[x - 1], up[x], up[x + 1], mid[x - 1], mid[x], mid[x + 1], down[x - 1], down[x], down[x + 1]);
}
}  // namespace

void AhdDemosaic::MedianOfDifferences(int w, int h, uint16_t* const rgb[3]) {
  // First pass in place over a ring one pixel wider than the output; two saved rows
  // keep the unfiltered values its neighbours still need.
  const int m = kMargin - 1;
  for (auto& row : savedRows_) row.resize(w);
  for (auto& plane : difference_) {
    float* above = savedRows_[0].data();
    float* current = savedRows_[1].data();
    std::copy_n(plane.data() + (m - 1) * w, w, above);
    for (int y = m; y < h - m; ++y) {
      float* row = plane.data() + y * w;
      std::copy_n(row, w, current);
      MedianRow(above, current, row + w, row, m, w - m);
      std::swap(above, current);
    }
  }
  // Second pass into the output.
  const int outWidth = w - 2 * kMargin;
  float* med = median_.data();
  for (int y = kMargin; y < h - kMargin; ++y) {
    const int row = y * w;
    const uint16_t* green = green_.data() + row;
    const size_t outRow = static_cast<size_t>(y - kMargin) * outWidth;
    uint16_t* outGreen = rgb[kGreen] + outRow;
    for (int x = kMargin; x < w - kMargin; ++x) outGreen[x - kMargin] = green[x];
    for (int c = 0; c < 2; ++c) {
      const float* d = difference_[c].data() + row;
      MedianRow(d - w, d, d + w, med, kMargin, w - kMargin);
      uint16_t* out = rgb[c == 0 ? kRed : kBlue] + outRow;
      for (int x = kMargin; x < w - kMargin; ++x) out[x - kMargin] = Clamp16(green[x] + static_cast<int>(med[x]));
    }
  }
}

}  // namespace crwprocess
