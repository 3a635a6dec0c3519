#include "develop/pssdk/process/CmygVngDemosaic.h"

#include <algorithm>
#include <cstdlib>

#if defined(__SSE2__) && !defined(CRWPROCESS_SCALAR)
#define CMYG_SSE2 1
#include <emmintrin.h>
#endif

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
[[maybe_unused]] inline int RoundToInt(float v) {
  return static_cast<int>(v + 1048576.5f) - 1048576;
}

inline uint16_t Clamp16(int v) { return static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v); }
}  // namespace

void CmygVngDemosaic::Run(const uint16_t* cfa, int width, int height, const uint8_t pattern[8][2],
                          uint16_t* const out[4]) {
  if (width <= 2 * kMargin || height <= 2 * kMargin) return;
  SumWindows(cfa, width, height, pattern);
  for (auto& g : gradients_) g.resize(static_cast<size_t>(width));
  for (auto& u : use_) u.resize(static_cast<size_t>(width));
  inverseWeight_.resize(static_cast<size_t>(width));
  for (int y = kMargin; y < height - kMargin; ++y) {
    MeasureGradients(width, y);
    InterpolateRow(cfa, width, y, pattern, out, y - kMargin);
  }
}

void CmygVngDemosaic::SumWindows(const uint16_t* cfa, int w, int h, const uint8_t pattern[8][2]) {
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  // Every entry that the interpolation reads is written below.
  luma_.resize(n);
  windows_.resize(n);
  down_.resize(n);
  across_.resize(n);
  for (int y = 0; y + 1 < h; ++y) {
    const uint16_t* top = cfa + static_cast<size_t>(y) * static_cast<size_t>(w);
    const uint16_t* bottom = top + w;
    const uint8_t* topColours = pattern[y & 7];
    const uint8_t* bottomColours = pattern[(y + 1) & 7];
    int32_t* luma = luma_.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
    for (int x = 0; x + 1 < w; ++x) luma[x] = top[x] + top[x + 1] + bottom[x] + bottom[x + 1];
    Quad* win = windows_.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
    for (int x = 0; x + 1 < w; ++x) {
      const int p = x & 1, q = p ^ 1;
      float* v = win[x].v;
      v[topColours[p]] = top[x];
      v[topColours[q]] = top[x + 1];
      v[bottomColours[p]] = bottom[x];
      v[bottomColours[q]] = bottom[x + 1];
    }
  }
  for (int y = 0; y + 2 < h; ++y)
    for (int x = 0; x + 2 < w; ++x) {
      const size_t at = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
      for (int k = 0; k < 4; ++k) {
        down_[at].v[k] = windows_[at].v[k] + windows_[at + static_cast<size_t>(w)].v[k];
        across_[at].v[k] = windows_[at].v[k] + windows_[at + 1].v[k];
      }
    }
}

void CmygVngDemosaic::MeasureGradients(int w, int y) {
  // The change of the window luminance around each pixel of row y; windows a, b
  // (above-left, above-right), c, d (below) hold the pixel.
  const int32_t* l = luma_.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
  const int32_t* up = l - w;
  const int32_t* up2 = l - 2 * w;
  const int32_t* down = l + w;
  int32_t* g[kDirections];
  for (int i = 0; i < kDirections; ++i) g[i] = gradients_[i].data();
  int x = kMargin;
#ifdef CMYG_SSE2
  // Four pixels at a time, the same integer arithmetic.
  for (; x + 4 <= w - kMargin; x += 4) {
    auto at = [](const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    auto diff = [](__m128i p, __m128i q) {
      const __m128i v = _mm_sub_epi32(p, q), sign = _mm_srai_epi32(v, 31);
      return _mm_sub_epi32(_mm_xor_si128(v, sign), sign);
    };
    auto put = [x](int32_t* row, __m128i v) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), v);
    };
    const __m128i a = at(up + x - 1), b = at(up + x), c = at(l + x - 1), d = at(l + x);
    const __m128i across = _mm_add_epi32(diff(a, c), diff(b, d)),
                  along = _mm_add_epi32(diff(a, b), diff(c, d));
    const __m128i rising = diff(c, b), falling = diff(a, d);
    put(g[kNorth],
        _mm_add_epi32(_mm_add_epi32(across, diff(at(up2 + x - 1), a)), diff(at(up2 + x), b)));
    put(g[kSouth],
        _mm_add_epi32(_mm_add_epi32(across, diff(c, at(down + x - 1))), diff(d, at(down + x))));
    put(g[kWest],
        _mm_add_epi32(_mm_add_epi32(along, diff(at(up + x - 2), a)), diff(at(l + x - 2), c)));
    put(g[kEast],
        _mm_add_epi32(_mm_add_epi32(along, diff(b, at(up + x + 1))), diff(d, at(l + x + 1))));
    put(g[kNorthEast], _mm_add_epi32(_mm_add_epi32(_mm_add_epi32(rising, diff(b, at(up2 + x + 1))),
                                                   diff(a, at(up2 + x))),
                                     diff(d, at(up + x + 1))));
    put(g[kNorthWest], _mm_add_epi32(_mm_add_epi32(_mm_add_epi32(falling, diff(a, at(up2 + x - 2))),
                                                   diff(b, at(up2 + x - 1))),
                                     diff(c, at(up + x - 2))));
    put(g[kSouthEast],
        _mm_add_epi32(_mm_add_epi32(_mm_add_epi32(falling, diff(d, at(down + x + 1))),
                                    diff(b, at(l + x + 1))),
                      diff(c, at(down + x))));
    put(g[kSouthWest], _mm_add_epi32(_mm_add_epi32(_mm_add_epi32(rising, diff(c, at(down + x - 2))),
                                                   diff(a, at(l + x - 2))),
                                     diff(d, at(down + x - 1))));
  }
#endif
  for (; x < w - kMargin; ++x) {
    const int32_t a = up[x - 1], b = up[x], c = l[x - 1], d = l[x];
    const int32_t across = std::abs(a - c) + std::abs(b - d),
                  along = std::abs(a - b) + std::abs(c - d);
    const int32_t rising = std::abs(c - b), falling = std::abs(a - d);
    g[kNorth][x] = across + std::abs(up2[x - 1] - a) + std::abs(up2[x] - b);
    g[kSouth][x] = across + std::abs(c - down[x - 1]) + std::abs(d - down[x]);
    g[kWest][x] = along + std::abs(up[x - 2] - a) + std::abs(l[x - 2] - c);
    g[kEast][x] = along + std::abs(b - up[x + 1]) + std::abs(d - l[x + 1]);
    g[kNorthEast][x] =
        rising + std::abs(b - up2[x + 1]) + std::abs(a - up2[x]) + std::abs(d - up[x + 1]);
    g[kNorthWest][x] =
        falling + std::abs(a - up2[x - 2]) + std::abs(b - up2[x - 1]) + std::abs(c - up[x - 2]);
    g[kSouthEast][x] =
        falling + std::abs(d - down[x + 1]) + std::abs(b - l[x + 1]) + std::abs(c - down[x]);
    g[kSouthWest][x] =
        rising + std::abs(c - down[x - 2]) + std::abs(a - l[x - 2]) + std::abs(d - down[x - 1]);
  }
  // Keep the directions whose change stays under halfway from the least to the greatest.
  float* use[kDirections];
  for (int i = 0; i < kDirections; ++i) use[i] = use_[i].data();
  float* inverse = inverseWeight_.data();
  x = kMargin;
#ifdef CMYG_SSE2
  for (; x + 4 <= w - kMargin; x += 4) {
    __m128i gi[kDirections];
    for (int i = 0; i < kDirections; ++i)
      gi[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g[i] + x));
    __m128i least = gi[0], most = gi[0];
    for (int i = 1; i < kDirections; ++i) {
      const __m128i below = _mm_cmplt_epi32(gi[i], least), above = _mm_cmpgt_epi32(gi[i], most);
      least = _mm_or_si128(_mm_and_si128(below, gi[i]), _mm_andnot_si128(below, least));
      most = _mm_or_si128(_mm_and_si128(above, gi[i]), _mm_andnot_si128(above, most));
    }
    // most >= least, so halving their difference is a shift.
    const __m128i threshold = _mm_add_epi32(least, _mm_srli_epi32(_mm_sub_epi32(most, least), 1));
    __m128i kept = _mm_setzero_si128();
    const __m128 one = _mm_set1_ps(1.0f);
    for (int i = 0; i < kDirections; ++i) {
      const __m128i keep = _mm_xor_si128(_mm_cmpgt_epi32(gi[i], threshold), _mm_set1_epi32(-1));
      _mm_storeu_ps(use[i] + x, _mm_and_ps(_mm_castsi128_ps(keep), one));
      kept = _mm_sub_epi32(kept, keep);
    }
    _mm_storeu_ps(inverse + x, _mm_div_ps(one, _mm_cvtepi32_ps(_mm_slli_epi32(kept, 2))));
  }
#endif
  for (; x < w - kMargin; ++x) {
    int32_t least = g[0][x], most = g[0][x];
    for (int i = 1; i < kDirections; ++i) {
      least = std::min(least, g[i][x]);
      most = std::max(most, g[i][x]);
    }
    const int32_t threshold = least + (most - least) / 2;
    int32_t kept = 0;
    for (int i = 0; i < kDirections; ++i) {
      const int32_t keep = g[i][x] <= threshold;
      use[i][x] = static_cast<float>(keep);
      kept += keep;
    }
    // Each kept direction weighs four windows.
    inverse[x] = 1.0f / static_cast<float>(4 * kept);
  }
}

void CmygVngDemosaic::InterpolateRow(const uint16_t* cfa, int w, int y, const uint8_t pattern[8][2],
                                     uint16_t* const out[4], int outRow) {
  const int outWidth = w - 2 * kMargin;
  const uint8_t* colours = pattern[y & 7];
  const size_t rowAt = static_cast<size_t>(y) * static_cast<size_t>(w);
  const Quad* win = windows_.data() + rowAt;
  const Quad* down = down_.data() + rowAt;
  const Quad* across = across_.data() + rowAt;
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
  for (int x = kMargin; x < w - kMargin; ++x) {
    float use[kDirections];
    for (int i = 0; i < kDirections; ++i) use[i] = use_[i][static_cast<size_t>(x)];
    const unsigned own = colours[x & 1];
    const uint16_t* v = cfa + rowAt + x;
    const int value = v[0];

    const int* reach = sameColourReach[x & 1];
    const int aboveValue = (v[reach[0]] + v[reach[1]] + 1) >> 1;
    const int belowValue = (v[reach[2]] + v[reach[3]] + 1) >> 1;
    const float left =
        static_cast<float>(FirstHalfWeight(std::abs(value - v[-2]), std::abs(value - v[2])));
    const float right = 2.0f - left;
    const float upper = static_cast<float>(
        FirstHalfWeight(std::abs(value - aboveValue), std::abs(value - belowValue)));
    const float lower = 2.0f - upper;

    const Quad& n0 = down[x - 1 - 2 * w];
    const Quad& n1 = down[x - 2 * w];
    const Quad& s0 = down[x - 1];
    const Quad& s1 = down[x];
    const Quad& w0 = across[x - 2 - w];
    const Quad& w1 = across[x - 2];
    const Quad& e0 = across[x - w];
    const Quad& e1 = across[x];
    const Quad& ne0 = win[x - w];
    const Quad& ne1 = win[x + 1 - 2 * w];
    const Quad& nw0 = win[x - 1 - w];
    const Quad& nw1 = win[x - 2 - 2 * w];
    const Quad& se0 = win[x];
    const Quad& se1 = win[x + 1 + w];
    const Quad& sw0 = win[x - 1];
    const Quad& sw1 = win[x - 2 + w];
    const float nl = use[kNorth] * left, nr = use[kNorth] * right, sl = use[kSouth] * left,
                sr = use[kSouth] * right, wu = use[kWest] * upper, wl = use[kWest] * lower,
                eu = use[kEast] * upper, el = use[kEast] * lower;
    const float ne = 2 * use[kNorthEast], nw = 2 * use[kNorthWest], se = 2 * use[kSouthEast],
                sw = 2 * use[kSouthWest];
    const float inverse = inverseWeight_[static_cast<size_t>(x)];
    const size_t o = static_cast<size_t>(outRow) * static_cast<size_t>(outWidth) +
                     static_cast<size_t>(x - kMargin);
#ifdef CMYG_SSE2
    // The four colours' sums at once, each in the same order as below.
    auto q = [](const Quad& quad) { return _mm_loadu_ps(quad.v); };
    auto term = [](float weight, __m128 v) { return _mm_mul_ps(_mm_set1_ps(weight), v); };
    __m128 s = _mm_add_ps(term(nl, q(n0)), term(nr, q(n1)));
    s = _mm_add_ps(s, term(sl, q(s0)));
    s = _mm_add_ps(s, term(sr, q(s1)));
    s = _mm_add_ps(s, term(wu, q(w0)));
    s = _mm_add_ps(s, term(wl, q(w1)));
    s = _mm_add_ps(s, term(eu, q(e0)));
    s = _mm_add_ps(s, term(el, q(e1)));
    s = _mm_add_ps(s, term(ne, _mm_add_ps(q(ne0), q(ne1))));
    s = _mm_add_ps(s, term(nw, _mm_add_ps(q(nw0), q(nw1))));
    s = _mm_add_ps(s, term(se, _mm_add_ps(q(se0), q(se1))));
    s = _mm_add_ps(s, term(sw, _mm_add_ps(q(sw0), q(sw1))));
    alignas(16) float sum[4];
    _mm_store_ps(sum, s);
    const __m128 difference =
        _mm_mul_ps(_mm_sub_ps(s, _mm_set1_ps(sum[own])), _mm_set1_ps(inverse));
    const __m128i rounded = _mm_sub_epi32(
        _mm_cvttps_epi32(_mm_add_ps(difference, _mm_set1_ps(1048576.5f))), _mm_set1_epi32(1048576));
    alignas(16) int32_t total[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(total),
                    _mm_add_epi32(rounded, _mm_set1_epi32(value)));
    for (unsigned k = 0; k < 4; ++k) out[k][o] = Clamp16(total[k]);
#else
    float sum[4];
    for (int k = 0; k < 4; ++k)
      sum[k] = nl * n0.v[k] + nr * n1.v[k] + sl * s0.v[k] + sr * s1.v[k] + wu * w0.v[k] +
               wl * w1.v[k] + eu * e0.v[k] + el * e1.v[k] + ne * (ne0.v[k] + ne1.v[k]) +
               nw * (nw0.v[k] + nw1.v[k]) + se * (se0.v[k] + se1.v[k]) + sw * (sw0.v[k] + sw1.v[k]);
    for (unsigned k = 0; k < 4; ++k) {
      const float difference = (sum[k] - sum[own]) * inverse;
      out[k][o] = Clamp16(value + RoundToInt(difference));
    }
#endif
  }
}

}  // namespace crwprocess
