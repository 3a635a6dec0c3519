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

// Weight of the first half (left or above): 2 when the pixel is alike only to the
// photosite on that side, 0 when only to the other, else 1 (the second half gets
// the rest of 2). Without branches: the outcome depends on the picture.
inline int32_t FirstHalfWeight(int toFirst, int toSecond) {
  const int32_t first = (toSecond > 2 * toFirst) & (toSecond - toFirst > kAlike);
  const int32_t second = (toFirst > 2 * toSecond) & (toFirst - toSecond > kAlike);
  return 1 + first - second;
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
// The same at four pixels from x on.
inline void KeptDirections(const ChangeRows& r, int x, __m128 use[kDirections], __m128& inverse) {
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
    use[i] = _mm_and_ps(_mm_cmple_ps(_mm_add_ps(g[i], g[i]), bound), one);
    kept = _mm_add_ps(kept, use[i]);
  }
  inverse = _mm_div_ps(one, _mm_mul_ps(_mm_set1_ps(4.0f), kept));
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
    for (int x = 0; x + 1 < w; ++x)
      luma[x] = static_cast<float>(top[x] + top[x + 1] + bottom[x] + bottom[x + 1]);
    // The window at x holds the even column's colour at x rounded up to even and
    // the odd column's at x rounded down to odd.
    const uint8_t* topColours = pattern[y & 7];
    const uint8_t* bottomColours = pattern[(y + 1) & 7];
    float* even[2] = {windows_[topColours[0]].data() + at, windows_[bottomColours[0]].data() + at};
    float* odd[2] = {windows_[topColours[1]].data() + at, windows_[bottomColours[1]].data() + at};
    const uint16_t* rows[2] = {top, bottom};
    for (int r = 0; r < 2; ++r) {
      const uint16_t* v = rows[r];
      for (int x = 0; x + 1 < w; ++x) {
        even[r][x] = v[(x + 1) & ~1];
        odd[r][x] = v[x | 1];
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
  const float* planes[4];
  for (int k = 0; k < 4; ++k) planes[k] = windows_[k].data() + rowAt;
  // Offsets of the 16 windows, in the order of Weights.
  ptrdiff_t offsets[16];
  for (int dy = -2; dy <= 1; ++dy)
    for (int dx = -2; dx <= 1; ++dx) offsets[4 * (dy + 2) + dx + 2] = dy * w + dx;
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
  int x = kMargin;
#ifdef CMYG_SSE2
  {
    auto load16 = cmyg::Load4;
    auto absDiff = [](__m128i p, __m128i q) {
      const __m128i v = _mm_sub_epi32(p, q), sign = _mm_srai_epi32(v, 31);
      return _mm_sub_epi32(_mm_xor_si128(v, sign), sign);
    };
    const __m128i one = _mm_set1_epi32(1), alike = _mm_set1_epi32(kAlike);
    // FirstHalfWeight, lane by lane (the comparisons give -1 for true).
    auto firstHalf = [one, alike](__m128i toFirst, __m128i toSecond) {
      const __m128i first =
          _mm_and_si128(_mm_cmpgt_epi32(toSecond, _mm_add_epi32(toFirst, toFirst)),
                        _mm_cmpgt_epi32(_mm_sub_epi32(toSecond, toFirst), alike));
      const __m128i second =
          _mm_and_si128(_mm_cmpgt_epi32(toFirst, _mm_add_epi32(toSecond, toSecond)),
                        _mm_cmpgt_epi32(_mm_sub_epi32(toFirst, toSecond), alike));
      return _mm_cvtepi32_ps(_mm_add_epi32(_mm_sub_epi32(one, first), second));
    };
    auto select = [](__m128i mask, __m128i a, __m128i b) {
      return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
    };
    // Four pixels at a time from an even column, so lanes 1 and 3 are the odd ones.
    const __m128i odd = _mm_set_epi32(-1, 0, -1, 0);
    auto ownColumn = [&](int row, int reachAt) {
      const int even = -(sameColourReach[0][reachAt] == row),
                odd = -(sameColourReach[1][reachAt] == row);
      return _mm_set_epi32(odd, even, odd, even);
    };
    const __m128i sameAbove = ownColumn(-2 * w, 0), sameBelow = ownColumn(2 * w, 2);
    const __m128 two = _mm_set1_ps(2.0f);
    for (; x + 4 <= w - kMargin; x += 4) {
      const uint16_t* v = cfa + rowAt + x;
      const __m128i value = load16(v);
      auto averaged = [&](ptrdiff_t row, __m128i same) {
        const __m128i sides = _mm_add_epi32(load16(v + row - 1), load16(v + row + 1));
        return select(same, load16(v + row), _mm_srli_epi32(_mm_add_epi32(sides, one), 1));
      };
      const __m128i aboveValue = averaged(-2 * w, sameAbove),
                    belowValue = averaged(2 * w, sameBelow);
      const __m128 left = firstHalf(absDiff(value, load16(v - 2)), absDiff(value, load16(v + 2)));
      const __m128 upper = firstHalf(absDiff(value, aboveValue), absDiff(value, belowValue));
      __m128 use[kDirections], inverse;
      KeptDirections(changes, x, use, inverse);
      __m128 weight[16];
      Weights::Of(use, left, _mm_sub_ps(two, left), upper, _mm_sub_ps(two, upper), weight);
      // Row by row, the four colours side by side: four chains of additions, not one.
      auto rowSum = [](const float* p, const __m128* wr) {
        const __m128 near = _mm_add_ps(_mm_mul_ps(wr[0], _mm_loadu_ps(p - 2)),
                                       _mm_mul_ps(wr[1], _mm_loadu_ps(p - 1)));
        const __m128 far =
            _mm_add_ps(_mm_mul_ps(wr[2], _mm_loadu_ps(p)), _mm_mul_ps(wr[3], _mm_loadu_ps(p + 1)));
        return _mm_add_ps(near, far);
      };
      __m128 s0 = _mm_setzero_ps(), s1 = s0, s2 = s0, s3 = s0;
      for (int row = 0; row < 4; ++row) {
        const __m128* wr = weight + 4 * row;
        const ptrdiff_t at = static_cast<ptrdiff_t>(row - 2) * w + x;
        s0 = _mm_add_ps(s0, rowSum(planes[0] + at, wr));
        s1 = _mm_add_ps(s1, rowSum(planes[1] + at, wr));
        s2 = _mm_add_ps(s2, rowSum(planes[2] + at, wr));
        s3 = _mm_add_ps(s3, rowSum(planes[3] + at, wr));
      }
      const __m128 sum[4] = {s0, s1, s2, s3};
      const __m128 oddLanes = _mm_castsi128_ps(odd);
      const __m128 own = _mm_or_ps(_mm_andnot_ps(oddLanes, sum[colours[0]]),
                                   _mm_and_ps(oddLanes, sum[colours[1]]));
      for (int k = 0; k < 4; ++k) {
        const __m128 difference = _mm_mul_ps(_mm_sub_ps(sum[k], own), inverse);
        const __m128i rounded =
            _mm_sub_epi32(_mm_cvttps_epi32(_mm_add_ps(difference, _mm_set1_ps(1048576.5f))),
                          _mm_set1_epi32(1048576));
        _mm_storel_epi64(
            reinterpret_cast<__m128i*>(out[k] + outAt + static_cast<size_t>(x - kMargin)),
            cmyg::Clamp16x4(_mm_add_epi32(rounded, value)));
      }
    }
  }
#endif
  for (; x < w - kMargin; ++x) {
    const unsigned own = colours[x & 1];
    const uint16_t* v = cfa + rowAt + x;
    const int value = v[0];
    const int* reach = sameColourReach[x & 1];
    const int aboveValue = (v[reach[0]] + v[reach[1]] + 1) >> 1;
    const int belowValue = (v[reach[2]] + v[reach[3]] + 1) >> 1;
    const float left =
        static_cast<float>(FirstHalfWeight(std::abs(value - v[-2]), std::abs(value - v[2])));
    const float upper = static_cast<float>(
        FirstHalfWeight(std::abs(value - aboveValue), std::abs(value - belowValue)));
    float use[kDirections], inverse;
    KeptDirections(changes, x, use, inverse);
    float weight[16];
    Weights::Of(use, left, 2.0f - left, upper, 2.0f - upper, weight);
    float sum[4];
    for (int k = 0; k < 4; ++k) {
      const float* p = planes[k] + x;
      float s = 0.0f;
      for (int i = 0; i < 16; ++i) s += weight[i] * p[offsets[i]];
      sum[k] = s;
    }
    for (unsigned k = 0; k < 4; ++k) {
      const float difference = (sum[k] - sum[own]) * inverse;
      out[k][outAt + static_cast<size_t>(x - kMargin)] = Clamp16(value + RoundToInt(difference));
    }
  }
}

}  // namespace crwprocess
