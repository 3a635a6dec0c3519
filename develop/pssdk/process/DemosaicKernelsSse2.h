// SSE2 forms of the demosaicing arithmetic: eight photosites per step, results
// identical to DemosaicKernels.h (the tests run both).
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "develop/pssdk/process/DemosaicKernels.h"

namespace crwprocess {
namespace demosaic {

// Eight photosites of a row at a time, as the four of each parity in 32-bit lanes;
// the same arithmetic as SideDifference and DiagonalDifference.
struct Lanes {
  const uint16_t* row;
  // Values at x, x + 2, x + 4, x + 6; kOdd is x & 1, known where the call is made so
  // that no branch sits in the loops.
  template <int kOdd>
  __m128i At(int x) const {
    if (kOdd == 0) return _mm_and_si128(Load(row + x), _mm_set1_epi32(0xFFFF));
    return _mm_srli_epi32(Load(row + x - 1), 16);
  }
  static __m128i Load(const uint16_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
};

inline __m128i Abs32(__m128i v) {
  const __m128i sign = _mm_srai_epi32(v, 31);
  return _mm_sub_epi32(_mm_xor_si128(v, sign), sign);
}
inline __m128i Select(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}
// Signed division truncating toward zero, as C++ does.
inline __m128i Half(__m128i v) {
  return _mm_srai_epi32(_mm_add_epi32(v, _mm_srli_epi32(v, 31)), 1);
}
inline __m128i Quarter(__m128i v) {
  return _mm_srai_epi32(_mm_add_epi32(v, _mm_and_si128(_mm_srai_epi32(v, 31), _mm_set1_epi32(3))),
                        2);
}
// `less * 4 < more`
inline __m128i Dominates(__m128i less, __m128i more) {
  return _mm_cmpgt_epi32(more, _mm_slli_epi32(less, 2));
}

struct Difference4 {
  __m128i mean, chosen;
};

inline Difference4 Side4(__m128i gp, __m128i cBefore, __m128i gBefore, __m128i cAfter,
                         __m128i gAfter) {
  const __m128i before = _mm_sub_epi32(cBefore, gBefore), after = _mm_sub_epi32(cAfter, gAfter);
  const __m128i gradBefore = Abs32(_mm_sub_epi32(gp, gBefore)),
                gradAfter = Abs32(_mm_sub_epi32(gp, gAfter));
  const __m128i mean = Half(_mm_add_epi32(before, after));
  const __m128i d = Select(Dominates(gradBefore, gradAfter), before, mean);
  return {mean, Select(Dominates(gradAfter, gradBefore), after, d)};
}

// Back to photosite order, clamped to [0, 65535]: even positions from the 32-bit
// lanes of `even`, odd from `odd`. Saturating to signed 16 bits around 32768 is
// the clamp (Clamp16).
inline void StoreClamped(uint16_t* p, __m128i even, __m128i odd) {
  const __m128i offset = _mm_set1_epi32(32768);
  const __m128i both =
      _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(even, offset), _mm_sub_epi32(odd, offset)),
                    _mm_set1_epi16(-32768));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                   _mm_unpacklo_epi16(both, _mm_srli_si128(both, 8)));
}

// Writes x .. x + 7 of the row's outputs (RedBlueAt's); x is even, kGreen the parity
// of the row's green photosites. Each output row is stored as soon as it is known:
// the 32-bit build has eight vector registers.
template <int kGreen>
CRWPROCESS_ALWAYS_INLINE void RedBlue8(const Lanes& c, const Lanes& g, const Lanes& cUp,
                                       const Lanes& gUp, const Lanes& cDown, const Lanes& gDown,
                                       int x, const RedBlueRows& out) {
  constexpr int kColour = 1 - kGreen;
  const int xg = x + kGreen, xn = x + kColour;
  auto store = [&](uint16_t* row, __m128i atGreen, __m128i atColour) {
    if (kGreen == 0)
      StoreClamped(row + x, atGreen, atColour);
    else
      StoreClamped(row + x, atColour, atGreen);
  };
  // Green photosites: the own colour along the row; red and blue photosites keep
  // their own value.
  {
    const __m128i gG = g.At<kGreen>(xg);
    const Difference4 side = Side4(gG, c.At<kColour>(xg - 1), g.At<kColour>(xg - 1),
                                   c.At<kColour>(xg + 1), g.At<kColour>(xg + 1));
    const __m128i own = c.At<kColour>(xn);
    store(out.own, _mm_add_epi32(gG, side.chosen), own);
    store(out.ownMean, _mm_add_epi32(gG, side.mean), own);
  }
  // The other colour: along the column at green photosites, from the diagonals at
  // red and blue ones.
  const __m128i gG = g.At<kGreen>(xg);
  const Difference4 side =
      Side4(gG, cUp.At<kGreen>(xg), gUp.At<kGreen>(xg), cDown.At<kGreen>(xg), gDown.At<kGreen>(xg));
  const __m128i chosenAtGreen = _mm_add_epi32(gG, side.chosen),
                meanAtGreen = _mm_add_epi32(gG, side.mean);
  const __m128i gN = g.At<kColour>(xn);
  const __m128i gnw = gUp.At<kGreen>(xn - 1), gne = gUp.At<kGreen>(xn + 1),
                gsw = gDown.At<kGreen>(xn - 1), gse = gDown.At<kGreen>(xn + 1);
  const __m128i anw = Abs32(_mm_sub_epi32(gN, gnw)), ane = Abs32(_mm_sub_epi32(gN, gne));
  const __m128i asw = Abs32(_mm_sub_epi32(gN, gsw)), ase = Abs32(_mm_sub_epi32(gN, gse));
  const __m128i dnw = _mm_sub_epi32(cUp.At<kGreen>(xn - 1), gnw),
                dne = _mm_sub_epi32(cUp.At<kGreen>(xn + 1), gne);
  const __m128i dsw = _mm_sub_epi32(cDown.At<kGreen>(xn - 1), gsw),
                dse = _mm_sub_epi32(cDown.At<kGreen>(xn + 1), gse);
  const __m128i left = _mm_add_epi32(anw, asw), right = _mm_add_epi32(ane, ase);
  const __m128i up = _mm_add_epi32(anw, ane), down = _mm_add_epi32(asw, ase);
  const __m128i mean = Quarter(_mm_add_epi32(_mm_add_epi32(dnw, dne), _mm_add_epi32(dsw, dse)));
  store(out.otherMean, meanAtGreen, _mm_add_epi32(gN, mean));
  __m128i d = Select(Dominates(down, up), Half(_mm_add_epi32(dsw, dse)), mean);
  d = Select(Dominates(up, down), Half(_mm_add_epi32(dnw, dne)), d);
  d = Select(Dominates(right, left), Half(_mm_add_epi32(dne, dse)), d);
  d = Select(Dominates(left, right), Half(_mm_add_epi32(dnw, dsw)), d);
  store(out.other, chosenAtGreen, _mm_add_epi32(gN, d));
}

inline void RedBlue8(const Lanes& c, const Lanes& g, const Lanes& cUp, const Lanes& gUp,
                     const Lanes& cDown, const Lanes& gDown, int x, int greenParity,
                     const RedBlueRows& out) {
  if (greenParity == 0)
    RedBlue8<0>(c, g, cUp, gUp, cDown, gDown, x, out);
  else
    RedBlue8<1>(c, g, cUp, gUp, cDown, gDown, x, out);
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

// Writes x .. x + 7 of both green planes' row; x is even, kGreen the parity of the
// row's green photosites.
template <int kGreen>
CRWPROCESS_ALWAYS_INLINE void Green8(const Lanes& c, const Lanes& up1, const Lanes& down1,
                                     const Lanes& up2, const Lanes& down2, int x, uint16_t* ghRow,
                                     uint16_t* gvRow) {
  constexpr int kColour = 1 - kGreen;
  const int xn = x + kColour;
  const __m128i centre = c.At<kColour>(xn);
  const __m128i along = GreenAlong4(centre, c.At<kGreen>(xn - 1), c.At<kGreen>(xn + 1),
                                    c.At<kColour>(xn - 2), c.At<kColour>(xn + 2));
  const __m128i down = GreenAlong4(centre, up1.At<kColour>(xn), down1.At<kColour>(xn),
                                   up2.At<kColour>(xn), down2.At<kColour>(xn));
  const __m128i green = c.At<kGreen>(x + kGreen);
  const __m128i hEven = kGreen == 0 ? green : along, hOdd = kGreen == 0 ? along : green;
  const __m128i vEven = kGreen == 0 ? green : down, vOdd = kGreen == 0 ? down : green;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(ghRow + x),
                   _mm_or_si128(hEven, _mm_slli_epi32(hOdd, 16)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(gvRow + x),
                   _mm_or_si128(vEven, _mm_slli_epi32(vOdd, 16)));
}

inline void Green8(const Lanes& c, const Lanes& up1, const Lanes& down1, const Lanes& up2,
                   const Lanes& down2, int x, int greenParity, uint16_t* ghRow, uint16_t* gvRow) {
  if (greenParity == 0)
    Green8<0>(c, up1, down1, up2, down2, x, ghRow, gvRow);
  else
    Green8<1>(c, up1, down1, up2, down2, x, ghRow, gvRow);
}

// ChooseAt for x .. x + 7. The scores of nine preferences in [-4, 4] fit in
// bytes, and the choice between two 16-bit values, or their mean rounded up,
// needs no wider lanes.
CRWPROCESS_ALWAYS_INLINE void Choose8(const ChoiceRows& rows, int x) {
  auto bytes = [x](const int8_t* row) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x - 1));
  };
  const __m128i columns =
      _mm_add_epi8(_mm_add_epi8(bytes(rows.above), bytes(rows.at)), bytes(rows.below));
  const __m128i score =
      _mm_add_epi8(_mm_add_epi8(columns, _mm_srli_si128(columns, 1)), _mm_srli_si128(columns, 2));
  const __m128i zero = _mm_setzero_si128();
  const __m128i wins = _mm_cmpgt_epi8(score, zero), loses = _mm_cmpgt_epi8(zero, score);
  const __m128i first = _mm_unpacklo_epi8(wins, wins), second = _mm_unpacklo_epi8(loses, loses);
  const __m128i tie = _mm_andnot_si128(_mm_or_si128(first, second), _mm_set1_epi8(-1));
  auto pick = [&](const uint16_t* p0, const uint16_t* p1) {
    const __m128i v0 = Lanes::Load(p0 + x), v1 = Lanes::Load(p1 + x);
    return _mm_or_si128(_mm_or_si128(_mm_and_si128(first, v0), _mm_and_si128(second, v1)),
                        _mm_and_si128(tie, _mm_avg_epu16(v0, v1)));
  };
  const __m128i g = pick(rows.g0, rows.g1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(rows.green + x), g);
  const __m128i gLow = _mm_unpacklo_epi16(g, zero), gHigh = _mm_unpackhi_epi16(g, zero);
  auto difference = [&](__m128i v, float* out) {
    _mm_storeu_ps(out + x, _mm_cvtepi32_ps(_mm_sub_epi32(_mm_unpacklo_epi16(v, zero), gLow)));
    _mm_storeu_ps(out + x + 4, _mm_cvtepi32_ps(_mm_sub_epi32(_mm_unpackhi_epi16(v, zero), gHigh)));
  };
  difference(pick(rows.r0, rows.r1), rows.redDifference);
  difference(pick(rows.b0, rows.b1), rows.blueDifference);
}

// Eight pixels at a time; the same arithmetic as the scalar form (the chroma
// differences of CIELab x 16 fit in 16 bits, their squares in 32).
struct Steps8 {
  __m128i l, cLow, cHigh;
};
inline __m128i Load(const int16_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline Steps8 Compare8(const LabRow& p, int x, const LabRow& q, int xq) {
  const __m128i dl = _mm_sub_epi16(Load(p.l + x), Load(q.l + xq));
  const __m128i da = _mm_sub_epi16(Load(p.a + x), Load(q.a + xq));
  const __m128i db = _mm_sub_epi16(Load(p.b + x), Load(q.b + xq));
  const __m128i low = _mm_unpacklo_epi16(da, db), high = _mm_unpackhi_epi16(da, db);
  return {_mm_max_epi16(dl, _mm_sub_epi16(_mm_setzero_si128(), dl)), _mm_madd_epi16(low, low),
          _mm_madd_epi16(high, high)};
}
// -1 in the lanes where the step is outside the tolerances, else 0.
inline __m128i Outside8(const Steps8& s, __m128i leps, __m128i cepsLow, __m128i cepsHigh) {
  const __m128i c =
      _mm_packs_epi32(_mm_cmpgt_epi32(s.cLow, cepsLow), _mm_cmpgt_epi32(s.cHigh, cepsHigh));
  return _mm_or_si128(_mm_cmpgt_epi16(s.l, leps), c);
}

// Returns the first x it did not do.
inline int MeasureHomogeneity8(const LabWindow& d0, const LabWindow& d1, int8_t* pref, int x,
                               int end) {
  for (; x + 8 <= end; x += 8) {
    const Steps8 h0l = Compare8(d0.at, x, d0.at, x - 1), h0r = Compare8(d0.at, x, d0.at, x + 1);
    const Steps8 h0u = Compare8(d0.at, x, d0.up, x), h0d = Compare8(d0.at, x, d0.down, x);
    const Steps8 v1l = Compare8(d1.at, x, d1.at, x - 1), v1r = Compare8(d1.at, x, d1.at, x + 1);
    const Steps8 v1u = Compare8(d1.at, x, d1.up, x), v1d = Compare8(d1.at, x, d1.down, x);
    const __m128i leps = _mm_min_epi16(_mm_max_epi16(h0l.l, h0r.l), _mm_max_epi16(v1u.l, v1d.l));
    const __m128i cLow = Min32x4(Max32x4(h0l.cLow, h0r.cLow), Max32x4(v1u.cLow, v1d.cLow));
    const __m128i cHigh = Min32x4(Max32x4(h0l.cHigh, h0r.cHigh), Max32x4(v1u.cHigh, v1d.cHigh));
    // along - across = (4 - misses along) - (4 - misses across); a miss counts -1.
    __m128i score = _mm_add_epi16(
        _mm_add_epi16(Outside8(h0l, leps, cLow, cHigh), Outside8(h0r, leps, cLow, cHigh)),
        _mm_add_epi16(Outside8(h0u, leps, cLow, cHigh), Outside8(h0d, leps, cLow, cHigh)));
    score = _mm_sub_epi16(
        score,
        _mm_add_epi16(
            _mm_add_epi16(Outside8(v1l, leps, cLow, cHigh), Outside8(v1r, leps, cLow, cHigh)),
            _mm_add_epi16(Outside8(v1u, leps, cLow, cHigh), Outside8(v1d, leps, cLow, cHigh))));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(pref + x), _mm_packs_epi16(score, score));
  }
  return x;
}

}  // namespace demosaic
}  // namespace crwprocess
