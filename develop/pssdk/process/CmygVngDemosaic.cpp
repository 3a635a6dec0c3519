#include "develop/pssdk/process/CmygVngDemosaic.h"

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <cstdlib>

#include "develop/pssdk/process/CmygSse2.h"

namespace crwprocess {

namespace {
constexpr int kDirections = 8;
enum Direction { kNorth, kSouth, kWest, kEast, kNorthEast, kNorthWest, kSouthEast, kSouthWest };

// Each direction takes the colour differences of four windows' worth, in two halves:
// for north and south the windows left and right of the pixel's column, for west and
// east those above and below its row; the diagonals have one window beside the pixel
// and the next one out. A window holding the pixel reaches one photosite past it, so
// near an edge along the direction one half straddles the edge; the photosites of the
// pixel's own colour two places away say which half to keep.
// Below this difference (of 65535) two photosites count as alike.
constexpr int kAlike = 512;

#ifdef CMYG_SSE2
// The vector form's steps of eight pixels per row, and what it keeps of each.
constexpr int kMaxSteps = 64;
constexpr int kStepVectors = 34;
#endif

// Weight of the first half (left or above): 2 when the pixel is alike only to the
// photosite on that side, 0 when only to the other, else 1 (the second half gets
// the rest of 2). A pixel unlike both the same way, darker or brighter than both,
// lies on a line narrower than four photosites: there the half whose windows are
// likewise the darker (or brighter) one holds the line, the other straddles its
// edge. `firstLuma` and `secondLuma` are the window sums of the two halves. Without
// branches: the outcome depends on the picture.
inline int32_t FirstHalfWeight(int value, int first, int second, float firstLuma,
                               float secondLuma) {
  const int toFirst = std::abs(value - first), toSecond = std::abs(value - second);
  const int32_t byFirst = (toSecond > 2 * toFirst) & (toSecond - toFirst > kAlike);
  const int32_t bySecond = (toFirst > 2 * toSecond) & (toFirst - toSecond > kAlike);
  const int32_t darker = (first - value > kAlike) & (second - value > kAlike);
  const int32_t brighter = (value - first > kAlike) & (value - second > kAlike);
  const int32_t firstDarker = firstLuma < secondLuma, secondDarker = secondLuma < firstLuma;
  const int32_t lineFirst = (darker & firstDarker) | (brighter & secondDarker);
  const int32_t lineSecond = (darker & secondDarker) | (brighter & firstDarker);
  return 1 + (byFirst | (lineFirst & (bySecond ^ 1))) - (bySecond | (lineSecond & (byFirst ^ 1)));
}

// Round to nearest; the offset keeps the argument positive for the truncation.
inline int RoundToInt(float v) { return static_cast<int>(v + 1048576.5f) - 1048576; }

#ifdef CMYG_SSE2
using cmyg::AbsDiff;
using cmyg::Load;
using cmyg::Store;
#endif

// The change sums that a row's gradients read: the vertical pairs of the rows
// two above to the row itself, the horizontal pairs and the blocks of the rows
// above.
struct ChangeRows {
  const float *verticalUp2, *verticalUp, *vertical, *horizontal;
  const float *fallingUp2, *fallingUp, *risingUp2, *risingUp;
};

// The directions whose change stays under halfway from the least to the
// greatest: 1 for those kept, 0 for the others, and 1 / (4 x their number),
// each kept direction weighing four windows. The changes are integers, so
// g <= least + (most - least) / 2, rounded down, is 2 g <= least + most.
inline void KeptDirections(const ChangeRows& r, int x, float use[kDirections], float& inverse) {
  float g[kDirections];
  g[kNorth] = r.verticalUp[x] + r.verticalUp2[x];
  g[kSouth] = r.verticalUp[x] + r.vertical[x];
  g[kWest] = r.horizontal[x - 1] + r.horizontal[x - 2];
  g[kEast] = r.horizontal[x - 1] + r.horizontal[x];
  g[kNorthEast] = r.risingUp2[x];
  g[kSouthWest] = r.risingUp[x - 1];
  g[kNorthWest] = r.fallingUp2[x - 1];
  g[kSouthEast] = r.fallingUp[x];
  float least = g[0], most = g[0];
  for (int i = 1; i < kDirections; ++i) {
    least = std::min(least, g[i]);
    most = std::max(most, g[i]);
  }
  float kept = 0.0f;
  for (int i = 0; i < kDirections; ++i) {
    use[i] = g[i] + g[i] <= least + most ? 1.0f : 0.0f;
    kept += use[i];
  }
  inverse = 1.0f / (4.0f * kept);
}

#ifdef CMYG_SSE2
// The same at four pixels from x on, the kept directions as all-ones lanes.
CMYG_INLINE void KeptDirections(const ChangeRows& r, int x, __m128 keep[kDirections],
                                __m128& inverse) {
  const __m128 up = Load(r.verticalUp + x), along = Load(r.horizontal + x - 1);
  __m128 g[kDirections];
  g[kNorth] = _mm_add_ps(up, Load(r.verticalUp2 + x));
  g[kSouth] = _mm_add_ps(up, Load(r.vertical + x));
  g[kWest] = _mm_add_ps(along, Load(r.horizontal + x - 2));
  g[kEast] = _mm_add_ps(along, Load(r.horizontal + x));
  g[kNorthEast] = Load(r.risingUp2 + x);
  g[kSouthWest] = Load(r.risingUp + x - 1);
  g[kNorthWest] = Load(r.fallingUp2 + x - 1);
  g[kSouthEast] = Load(r.fallingUp + x);
  __m128 least = g[0], most = g[0];
  for (int i = 1; i < kDirections; ++i) {
    least = _mm_min_ps(least, g[i]);
    most = _mm_max_ps(most, g[i]);
  }
  const __m128 bound = _mm_add_ps(least, most), one = _mm_set1_ps(1.0f);
  __m128 kept = _mm_setzero_ps();
  for (int i = 0; i < kDirections; ++i) {
    keep[i] = _mm_cmple_ps(_mm_add_ps(g[i], g[i]), bound);
    kept = _mm_add_ps(kept, _mm_and_ps(keep[i], one));
  }
  inverse = _mm_div_ps(one, _mm_mul_ps(_mm_set1_ps(4.0f), kept));
}

// FirstHalfWeight on eight unsigned 16-bit lanes, the halves' window sums as
// two sets of four floats each: a > b is a - b, saturated at zero, not being zero.
CMYG_INLINE __m128i FirstHalfWeight16(__m128i value, __m128i first, __m128i second,
                                      const __m128 firstLuma[2], const __m128 secondLuma[2]) {
  const __m128i zero = _mm_setzero_si128(), alike = _mm_set1_epi16(kAlike);
  // All ones where a > b, for unsigned a and b.
  auto above = [zero](__m128i a, __m128i b) {
    return _mm_xor_si128(_mm_cmpeq_epi16(_mm_subs_epu16(a, b), zero), _mm_set1_epi16(-1));
  };
  const __m128i toFirst = _mm_or_si128(_mm_subs_epu16(value, first), _mm_subs_epu16(first, value)),
                toSecond =
                    _mm_or_si128(_mm_subs_epu16(value, second), _mm_subs_epu16(second, value));
  // more > 2 less and more - less > kAlike: the excess of more over less beats both.
  auto unlike = [&](__m128i more, __m128i less) {
    const __m128i by = _mm_subs_epu16(more, less);
    return _mm_and_si128(above(by, less), above(by, alike));
  };
  const __m128i byFirst = unlike(toSecond, toFirst), bySecond = unlike(toFirst, toSecond);
  const __m128i darker = _mm_and_si128(above(_mm_subs_epu16(first, value), alike),
                                       above(_mm_subs_epu16(second, value), alike));
  const __m128i brighter = _mm_and_si128(above(_mm_subs_epu16(value, first), alike),
                                         above(_mm_subs_epu16(value, second), alike));
  auto less = [](const __m128 a[2], const __m128 b[2]) {
    return _mm_packs_epi32(_mm_castps_si128(_mm_cmplt_ps(a[0], b[0])),
                           _mm_castps_si128(_mm_cmplt_ps(a[1], b[1])));
  };
  const __m128i firstDarker = less(firstLuma, secondLuma),
                secondDarker = less(secondLuma, firstLuma);
  const __m128i lineFirst =
      _mm_or_si128(_mm_and_si128(darker, firstDarker), _mm_and_si128(brighter, secondDarker));
  const __m128i lineSecond =
      _mm_or_si128(_mm_and_si128(darker, secondDarker), _mm_and_si128(brighter, firstDarker));
  const __m128i useFirst = _mm_or_si128(byFirst, _mm_andnot_si128(bySecond, lineFirst)),
                useSecond = _mm_or_si128(bySecond, _mm_andnot_si128(byFirst, lineSecond));
  // The masks are -1 where true: 1 + first - second.
  return _mm_add_epi16(_mm_sub_epi16(_mm_set1_epi16(1), useFirst), useSecond);
}
#endif

inline uint16_t Clamp16(int v) { return static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v); }
}  // namespace

void CmygVngDemosaic::Run(const uint16_t* cfa, int width, int height, const uint8_t pattern[8][2],
                          uint16_t* const out[4]) {
  if (width <= 2 * kMargin || height <= 2 * kMargin) return;
  SumWindows(cfa, width, height, pattern);
  SumChanges(width, height);
  for (int y = kMargin; y < height - kMargin; ++y)
    InterpolateRow(cfa, width, y, pattern, out, y - kMargin);
}

void CmygVngDemosaic::SumWindows(const uint16_t* cfa, int w, int h, const uint8_t pattern[8][2]) {
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  // Every entry that the interpolation reads is written below.
  luma_.resize(n);
  for (auto& plane : windows_) plane.resize(n);
  for (int y = 0; y + 1 < h; ++y) {
    const size_t at = static_cast<size_t>(y) * static_cast<size_t>(w);
    const uint16_t* top = cfa + at;
    const uint16_t* bottom = top + w;
    float* luma = luma_.data() + at;
    int x = 0;
#ifdef CMYG_SSE2
    for (; x + 4 <= w - 1; x += 4) {
      const __m128i sum =
          _mm_add_epi32(_mm_add_epi32(cmyg::Load4(top + x), cmyg::Load4(top + x + 1)),
                        _mm_add_epi32(cmyg::Load4(bottom + x), cmyg::Load4(bottom + x + 1)));
      Store(luma + x, _mm_cvtepi32_ps(sum));
    }
#endif
    for (; x + 1 < w; ++x)
      luma[x] = static_cast<float>(top[x] + top[x + 1] + bottom[x] + bottom[x + 1]);
    // The window at x holds the even column's colour at x rounded up to even and
    // the odd column's at x rounded down to odd.
    const uint8_t* topColours = pattern[y & 7];
    const uint8_t* bottomColours = pattern[(y + 1) & 7];
    int16_t* even[2] = {windows_[topColours[0]].data() + at,
                        windows_[bottomColours[0]].data() + at};
    int16_t* odd[2] = {windows_[topColours[1]].data() + at, windows_[bottomColours[1]].data() + at};
    const uint16_t* rows[2] = {top, bottom};
    for (int r = 0; r < 2; ++r) {
      const uint16_t* v = rows[r];
      x = 0;
#ifdef CMYG_SSE2
      // Eight at a time: the odd columns' values twice each, the even ones' from x + 2 on.
      const __m128i offset = _mm_set1_epi16(-32768);
      for (; x + 8 <= w - 1; x += 8) {
        const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + x));
        const __m128i odds = _mm_shufflehi_epi16(_mm_shufflelo_epi16(row, _MM_SHUFFLE(3, 3, 1, 1)),
                                                 _MM_SHUFFLE(3, 3, 1, 1));
        const __m128i evens = _mm_shufflehi_epi16(_mm_shufflelo_epi16(row, _MM_SHUFFLE(2, 2, 0, 0)),
                                                  _MM_SHUFFLE(2, 2, 0, 0));
        const __m128i shifted = _mm_insert_epi16(_mm_srli_si128(evens, 2), v[x + 8], 7);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(even[r] + x), _mm_xor_si128(shifted, offset));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(odd[r] + x), _mm_xor_si128(odds, offset));
      }
#endif
      for (; x + 1 < w; ++x) {
        even[r][x] = static_cast<int16_t>(v[(x + 1) & ~1] - 32768);
        odd[r][x] = static_cast<int16_t>(v[x | 1] - 32768);
      }
    }
  }
}

// Every change a gradient adds up is between two neighbouring windows, in a
// column, a row or a diagonal, and the gradients of neighbouring pixels share
// most of them: they come from pairs and 2x2 blocks of such changes, summed once
// per tile. With l(x, y) the window sums: vertical pairs
// |l(x-1,y) - l(x-1,y+1)| + |l(x,y) - l(x,y+1)|, horizontal pairs
// |l(x,y) - l(x+1,y)| + |l(x,y+1) - l(x+1,y+1)|, and the 2x2 blocks (x-1..x,
// y..y+1) of |l(x,y) - l(x+1,y+1)| (falling) and of |l(x+1,y) - l(x,y+1)| (rising).
void CmygVngDemosaic::SumChanges(int w, int h) {
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  for (auto* plane : {&verticalPairs_, &horizontalPairs_, &fallingBlocks_, &risingBlocks_})
    plane->resize(n);
  const size_t row = static_cast<size_t>(w);
  std::vector<float>* singles[4] = {&across_, &down_, &falling_, &rising_};
  for (auto* s : singles) s->resize(2 * row);
  for (int y = 0; y + 2 < h; ++y) {
    const float* l = luma_.data() + static_cast<size_t>(y) * row;
    const float* below = l + w;
    // This row's single changes; the previous row's stay in the other half.
    const size_t half = static_cast<size_t>(y & 1) * row;
    float* across = across_.data() + half;
    float* down = down_.data() + half;
    float* falling = falling_.data() + half;
    float* rising = rising_.data() + half;
    int x = 0;
#ifdef CMYG_SSE2
    for (; x + 4 <= w - 2; x += 4) {
      const __m128 here = Load(l + x), right = Load(l + x + 1), under = Load(below + x),
                   underRight = Load(below + x + 1);
      Store(across + x, AbsDiff(here, right));
      Store(down + x, AbsDiff(here, under));
      Store(falling + x, AbsDiff(here, underRight));
      Store(rising + x, AbsDiff(right, under));
    }
#endif
    for (; x + 2 < w; ++x) {
      across[x] = std::fabs(l[x] - l[x + 1]);
      down[x] = std::fabs(l[x] - below[x]);
      falling[x] = std::fabs(l[x] - below[x + 1]);
      rising[x] = std::fabs(l[x + 1] - below[x]);
    }
    down[w - 2] = std::fabs(l[w - 2] - below[w - 2]);
    // Rows y + 1 of the singles and of across do not exist yet: the pairs of row y - 1.
    const size_t at = static_cast<size_t>(y) * row;
    float* verticalPairs = verticalPairs_.data() + at;
    x = 1;
#ifdef CMYG_SSE2
    for (; x + 4 <= w - 1; x += 4)
      Store(verticalPairs + x, _mm_add_ps(Load(down + x - 1), Load(down + x)));
#endif
    for (; x + 1 < w; ++x) verticalPairs[x] = down[x - 1] + down[x];
    if (y == 0) continue;
    const size_t last = row - half;
    const float* acrossAbove = across_.data() + last;
    const float* fallingAbove = falling_.data() + last;
    const float* risingAbove = rising_.data() + last;
    float* horizontalPairs = horizontalPairs_.data() + at - row;
    float* fallingBlocks = fallingBlocks_.data() + at - row;
    float* risingBlocks = risingBlocks_.data() + at - row;
    x = 0;
#ifdef CMYG_SSE2
    for (; x + 4 <= w - 2; x += 4)
      Store(horizontalPairs + x, _mm_add_ps(Load(acrossAbove + x), Load(across + x)));
#endif
    for (; x + 2 < w; ++x) horizontalPairs[x] = acrossAbove[x] + across[x];
    x = 1;
#ifdef CMYG_SSE2
    auto block = [](const float* above, const float* here, int at) {
      return _mm_add_ps(_mm_add_ps(Load(above + at - 1), Load(above + at)),
                        _mm_add_ps(Load(here + at - 1), Load(here + at)));
    };
    for (; x + 4 <= w - 2; x += 4) {
      Store(fallingBlocks + x, block(fallingAbove, falling, x));
      Store(risingBlocks + x, block(risingAbove, rising, x));
    }
#endif
    for (; x + 2 < w; ++x) {
      fallingBlocks[x] = fallingAbove[x - 1] + fallingAbove[x] + falling[x - 1] + falling[x];
      risingBlocks[x] = risingAbove[x - 1] + risingAbove[x] + rising[x - 1] + rising[x];
    }
  }
}

// The colour sums of a pixel weigh the 4 x 4 windows from two left and two above
// of it to one right and one below: north and south take two windows in a column
// beside the pixel (the left one by `left`, the right one by 2 - left), west and
// east two in a row (the upper by `upper`), each diagonal the window beside the
// pixel and the next one out, twice. These are the 16 windows' weights.
struct CmygVngDemosaic::Weights {
  // Rows -2, -1, 0 and 1 from the pixel's, columns -2 to 1.
  template <typename T>
  static void Of(const T use[8], T left, T right, T upper, T lower, T out[16]) {
    const T nl = use[kNorth] * left, nr = use[kNorth] * right, sl = use[kSouth] * left,
            sr = use[kSouth] * right, wu = use[kWest] * upper, wl = use[kWest] * lower,
            eu = use[kEast] * upper, el = use[kEast] * lower;
    const T ne = use[kNorthEast] + use[kNorthEast], nw = use[kNorthWest] + use[kNorthWest],
            se = use[kSouthEast] + use[kSouthEast], sw = use[kSouthWest] + use[kSouthWest];
    const T row[16] = {nw, nl,           nr,           ne, wu, nl + wu + nw, nr + eu + ne, eu,
                       wl, sl + wl + sw, sr + el + se, el, sw, sl,           sr,           se};
    for (int i = 0; i < 16; ++i) out[i] = row[i];
  }
};

void CmygVngDemosaic::InterpolateRow(const uint16_t* cfa, int w, int y, const uint8_t pattern[8][2],
                                     uint16_t* const out[4], int outRow) {
  const int outWidth = w - 2 * kMargin;
  const uint8_t* colours = pattern[y & 7];
  const size_t rowAt = static_cast<size_t>(y) * static_cast<size_t>(w);
  const int16_t* planes[4];
  for (int k = 0; k < 4; ++k) planes[k] = windows_[k].data() + rowAt;
  // Two rows away the pixel's colour sits in its own column or in both neighbouring
  // ones: offsets of the photosites to average above (0, 1) and below (2, 3), per parity.
  int sameColourReach[2][4];
  for (int parity = 0; parity < 2; ++parity) {
    const unsigned own = colours[parity];
    const bool above = pattern[(y + 6) & 7][parity] == own,
               below = pattern[(y + 2) & 7][parity] == own;
    sameColourReach[parity][0] = above ? -2 * w : -2 * w - 1;
    sameColourReach[parity][1] = above ? -2 * w : -2 * w + 1;
    sameColourReach[parity][2] = below ? 2 * w : 2 * w - 1;
    sameColourReach[parity][3] = below ? 2 * w : 2 * w + 1;
  }
  const size_t outAt = static_cast<size_t>(outRow) * static_cast<size_t>(outWidth);
  const float* verticalUp2 = verticalPairs_.data() + rowAt - 2 * static_cast<size_t>(w);
  const float* fallingUp2 = fallingBlocks_.data() + rowAt - 2 * static_cast<size_t>(w);
  const float* risingUp2 = risingBlocks_.data() + rowAt - 2 * static_cast<size_t>(w);
  const ChangeRows changes = {
      verticalUp2, verticalUp2 + w, verticalUp2 + 2 * w, horizontalPairs_.data() + rowAt - w,
      fallingUp2,  fallingUp2 + w,  risingUp2,           risingUp2 + w};
  // The windows hold value - 32768, so that they fit 16 bits; the weights of the
  // colours' sums are the same, so the offset drops out of their differences.
  const int end = w - kMargin;
  int x = kMargin;
#ifdef CMYG_SSE2
  auto load = [](const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); };
  auto ownColumn = [&](int row, int reachAt) {
    const short even = static_cast<short>(-(sameColourReach[0][reachAt] == row)),
                odd = static_cast<short>(-(sameColourReach[1][reachAt] == row));
    return _mm_set_epi16(odd, even, odd, even, odd, even, odd, even);
  };
  const __m128i sameAbove = ownColumn(-2 * w, 0), sameBelow = ownColumn(2 * w, 2);
  // Eight pixels from an even column x0 a step: pmaddwd multiplies pairs of
  // neighbouring windows by their weights and adds them, so the even pixels (lanes
  // 0, 2, 4, 6) and the odd ones form sums of their own, in 32-bit lanes. The
  // steps' work goes in passes over the row, through a buffer, because the 32-bit
  // target's eight vector registers cannot hold one step's values at once.
  int starts[kMaxSteps];
  int steps = 0;
  for (; x + 8 <= end && steps < kMaxSteps; x += 8) starts[steps++] = x;
  // The last ones from an even column up to eight before the end, some again (with
  // the same values); an odd end leaves one for the plain form.
  const int last = (end - 8) & ~1;
  if (x < end && last >= kMargin && steps < kMaxSteps) {
    starts[steps++] = last;
    x = last + 8;
  }
  const size_t vectors = static_cast<size_t>(steps) * kStepVectors + 1;
  if (scratch_.size() < vectors * 16) scratch_.resize(vectors * 16);
  __m128i* const buffer = reinterpret_cast<__m128i*>(
      (reinterpret_cast<uintptr_t>(scratch_.data()) + 15) & ~static_cast<uintptr_t>(15));
  // Per step: kept directions (8), 1 / weight of the even and the odd pixels (2),
  // pairs of window weights (16), colour sums of the even and the odd pixels (8).
  auto keptAt = [buffer](int step) { return buffer + step * kStepVectors; };
  auto inverseAt = [buffer](int step) { return buffer + step * kStepVectors + 8; };
  auto pairsAt = [buffer](int step) { return buffer + step * kStepVectors + 10; };
  auto sumsAt = [buffer](int step) { return buffer + step * kStepVectors + 26; };
  for (int step = 0; step < steps; ++step) {
    __m128 low[kDirections], high[kDirections], inverseLow, inverseHigh;
    KeptDirections(changes, starts[step], low, inverseLow);
    KeptDirections(changes, starts[step] + 4, high, inverseHigh);
    __m128i* kept = keptAt(step);
    for (int i = 0; i < kDirections; ++i)
      kept[i] = _mm_packs_epi32(_mm_castps_si128(low[i]), _mm_castps_si128(high[i]));
    __m128i* inverse = inverseAt(step);
    inverse[0] = _mm_castps_si128(_mm_shuffle_ps(inverseLow, inverseHigh, _MM_SHUFFLE(2, 0, 2, 0)));
    inverse[1] = _mm_castps_si128(_mm_shuffle_ps(inverseLow, inverseHigh, _MM_SHUFFLE(3, 1, 3, 1)));
  }
  const __m128i low = _mm_set1_epi32(0xFFFF);
  for (int step = 0; step < steps; ++step) {
    const uint16_t* v = cfa + rowAt + starts[step];
    const __m128i value = load(v);
    auto averaged = [&](ptrdiff_t row, __m128i same) {
      const __m128i sides = _mm_avg_epu16(load(v + row - 1), load(v + row + 1));
      return _mm_or_si128(_mm_and_si128(same, load(v + row)), _mm_andnot_si128(same, sides));
    };
    // The window sums of the halves: left, right, upper, lower.
    const float* lumaUp = luma_.data() + rowAt - static_cast<size_t>(w) + starts[step];
    const float* lumaHere = lumaUp + w;
    __m128 halves[4][2];
    for (int i = 0; i < 2; ++i) {
      const __m128 a = Load(lumaUp + 4 * i - 1), b = Load(lumaUp + 4 * i),
                   c = Load(lumaHere + 4 * i - 1), d = Load(lumaHere + 4 * i);
      halves[0][i] = _mm_add_ps(a, c);
      halves[1][i] = _mm_add_ps(b, d);
      halves[2][i] = _mm_add_ps(a, b);
      halves[3][i] = _mm_add_ps(c, d);
    }
    const __m128i left = FirstHalfWeight16(value, load(v - 2), load(v + 2), halves[0], halves[1]);
    const __m128i upper = FirstHalfWeight16(value, averaged(-2 * w, sameAbove),
                                            averaged(2 * w, sameBelow), halves[2], halves[3]);
    const __m128i* use = keptAt(step);
    const __m128i two = _mm_set1_epi16(2);
    const __m128i right = _mm_sub_epi16(two, left), lower = _mm_sub_epi16(two, upper);
    auto both = [](__m128i mask, __m128i weight) { return _mm_and_si128(mask, weight); };
    const __m128i nl = both(use[kNorth], left), nr = both(use[kNorth], right),
                  sl = both(use[kSouth], left), sr = both(use[kSouth], right),
                  wu = both(use[kWest], upper), wl = both(use[kWest], lower),
                  eu = both(use[kEast], upper), el = both(use[kEast], lower),
                  ne = both(use[kNorthEast], two), nw = both(use[kNorthWest], two),
                  se = both(use[kSouthEast], two), sw = both(use[kSouthWest], two);
    auto add3 = [](__m128i a, __m128i b, __m128i c) {
      return _mm_add_epi16(_mm_add_epi16(a, b), c);
    };
    const __m128i weight[16] = {nw,
                                nl,
                                nr,
                                ne,
                                wu,
                                add3(nl, wu, nw),
                                add3(nr, eu, ne),
                                eu,
                                wl,
                                add3(sl, wl, sw),
                                add3(sr, el, se),
                                el,
                                sw,
                                sl,
                                sr,
                                se};
    // Per row of windows: the pairs (-2, -1) and (0, 1) of the even pixels, then of the odd.
    __m128i* pairs = pairsAt(step);
    for (int row = 0; row < 4; ++row)
      for (int half = 0; half < 2; ++half) {
        const __m128i a = weight[4 * row + 2 * half], b = weight[4 * row + 2 * half + 1];
        pairs[4 * row + half] = _mm_or_si128(_mm_and_si128(a, low), _mm_slli_epi32(b, 16));
        pairs[4 * row + 2 + half] = _mm_or_si128(_mm_srli_epi32(a, 16), _mm_andnot_si128(low, b));
      }
  }
  for (int k = 0; k < 4; ++k)
    for (int step = 0; step < steps; ++step) {
      const __m128i* pairs = pairsAt(step);
      __m128i e = _mm_setzero_si128(), o = e;
      for (int row = 0; row < 4; ++row) {
        const int16_t* p = planes[k] + static_cast<ptrdiff_t>(row - 2) * w + starts[step];
        const __m128i* pr = pairs + 4 * row;
        e = _mm_add_epi32(
            e, _mm_add_epi32(_mm_madd_epi16(load(p - 2), pr[0]), _mm_madd_epi16(load(p), pr[1])));
        o = _mm_add_epi32(o, _mm_add_epi32(_mm_madd_epi16(load(p - 1), pr[2]),
                                           _mm_madd_epi16(load(p + 1), pr[3])));
      }
      sumsAt(step)[2 * k] = e;
      sumsAt(step)[2 * k + 1] = o;
    }
  auto finish = [](__m128i sum, __m128i own, __m128 inverse, __m128i pixel) {
    const __m128 difference = _mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(sum, own)), inverse);
    const __m128i rounded = _mm_sub_epi32(
        _mm_cvttps_epi32(_mm_add_ps(difference, _mm_set1_ps(1048576.5f))), _mm_set1_epi32(1048576));
    return _mm_add_epi32(rounded, pixel);
  };
  for (int step = 0; step < steps; ++step) {
    const __m128i value = load(cfa + rowAt + starts[step]);
    const __m128i valueEven = _mm_and_si128(value, low), valueOdd = _mm_srli_epi32(value, 16);
    const __m128i* sums = sumsAt(step);
    const __m128 inverseEven = _mm_castsi128_ps(inverseAt(step)[0]),
                 inverseOdd = _mm_castsi128_ps(inverseAt(step)[1]);
    const __m128i ownEven = sums[2 * colours[0]], ownOdd = sums[2 * colours[1] + 1];
    for (int k = 0; k < 4; ++k) {
      const __m128i e = finish(sums[2 * k], ownEven, inverseEven, valueEven),
                    o = finish(sums[2 * k + 1], ownOdd, inverseOdd, valueOdd);
      _mm_storeu_si128(
          reinterpret_cast<__m128i*>(out[k] + outAt + static_cast<size_t>(starts[step] - kMargin)),
          cmyg::Clamp16x8(_mm_unpacklo_epi32(e, o), _mm_unpackhi_epi32(e, o)));
    }
  }
#endif
  for (; x < end; ++x) {
    const unsigned own = colours[x & 1];
    const uint16_t* v = cfa + rowAt + x;
    const int value = v[0];
    const int* reach = sameColourReach[x & 1];
    const int aboveValue = (v[reach[0]] + v[reach[1]] + 1) >> 1;
    const int belowValue = (v[reach[2]] + v[reach[3]] + 1) >> 1;
    const float* lumaUp = luma_.data() + rowAt - static_cast<size_t>(w) + x;
    const float* lumaHere = lumaUp + w;
    const float a = lumaUp[-1], b = lumaUp[0], c = lumaHere[-1], d = lumaHere[0];
    const int left = FirstHalfWeight(value, v[-2], v[2], a + c, b + d);
    const int upper = FirstHalfWeight(value, aboveValue, belowValue, a + b, c + d);
    float kept[kDirections], inverse;
    KeptDirections(changes, x, kept, inverse);
    int use[kDirections];
    for (int i = 0; i < kDirections; ++i) use[i] = static_cast<int>(kept[i]);
    int weight[16];
    Weights::Of(use, left, 2 - left, upper, 2 - upper, weight);
    int32_t sum[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4; ++k)
      for (int row = 0; row < 4; ++row) {
        const int16_t* p = planes[k] + static_cast<ptrdiff_t>(row - 2) * w + x;
        for (int dx = -2; dx <= 1; ++dx) sum[k] += weight[4 * row + dx + 2] * p[dx];
      }
    for (unsigned k = 0; k < 4; ++k) {
      const float difference = static_cast<float>(sum[k] - sum[own]) * inverse;
      out[k][outAt + static_cast<size_t>(x - kMargin)] = Clamp16(value + RoundToInt(difference));
    }
  }
}

}  // namespace crwprocess
