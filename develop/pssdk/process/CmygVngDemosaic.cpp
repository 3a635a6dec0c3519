#include "develop/pssdk/process/CmygVngDemosaic.h"

#include <algorithm>
#include <cstdlib>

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

inline uint16_t Clamp16(int v) { return static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v); }
}  // namespace

void CmygVngDemosaic::Run(const uint16_t* cfa, int width, int height, const uint8_t pattern[8][2],
                          uint16_t* const out[4]) {
  if (width <= 2 * kMargin || height <= 2 * kMargin) return;
  SumWindows(cfa, width, height, pattern);
  for (auto& g : gradients_) g.resize(width);
  for (auto& u : use_) u.resize(width);
  inverseWeight_.resize(width);
  for (int y = kMargin; y < height - kMargin; ++y) {
    MeasureGradients(width, y);
    InterpolateRow(cfa, width, y, pattern, out, y - kMargin);
  }
}

void CmygVngDemosaic::SumWindows(const uint16_t* cfa, int w, int h, const uint8_t pattern[8][2]) {
  const size_t n = static_cast<size_t>(w) * h;
  // Every entry that the interpolation reads is written below.
  luma_.resize(n);
  windows_.resize(n);
  down_.resize(n);
  across_.resize(n);
  for (int y = 0; y + 1 < h; ++y) {
    const uint16_t* top = cfa + static_cast<size_t>(y) * w;
    const uint16_t* bottom = top + w;
    const uint8_t* topColours = pattern[y & 7];
    const uint8_t* bottomColours = pattern[(y + 1) & 7];
    int32_t* luma = luma_.data() + static_cast<size_t>(y) * w;
    for (int x = 0; x + 1 < w; ++x) luma[x] = top[x] + top[x + 1] + bottom[x] + bottom[x + 1];
    Quad* win = windows_.data() + static_cast<size_t>(y) * w;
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
      const size_t at = static_cast<size_t>(y) * w + x;
      for (int k = 0; k < 4; ++k) {
        down_[at].v[k] = windows_[at].v[k] + windows_[at + w].v[k];
        across_[at].v[k] = windows_[at].v[k] + windows_[at + 1].v[k];
      }
    }
}

void CmygVngDemosaic::MeasureGradients(int w, int y) {
  // The change of the window luminance around each pixel of row y; windows a, b
  // (above-left, above-right), c, d (below) hold the pixel.
  const int32_t* l = luma_.data() + static_cast<size_t>(y) * w;
  const int32_t* up = l - w;
  const int32_t* up2 = l - 2 * w;
  const int32_t* down = l + w;
  int32_t* g[kDirections];
  for (int i = 0; i < kDirections; ++i) g[i] = gradients_[i].data();
  for (int x = kMargin; x < w - kMargin; ++x) {
    const int32_t a = up[x - 1], b = up[x], c = l[x - 1], d = l[x];
    const int32_t across = std::abs(a - c) + std::abs(b - d), along = std::abs(a - b) + std::abs(c - d);
    const int32_t rising = std::abs(c - b), falling = std::abs(a - d);
    g[kNorth][x] = across + std::abs(up2[x - 1] - a) + std::abs(up2[x] - b);
    g[kSouth][x] = across + std::abs(c - down[x - 1]) + std::abs(d - down[x]);
    g[kWest][x] = along + std::abs(up[x - 2] - a) + std::abs(l[x - 2] - c);
    g[kEast][x] = along + std::abs(b - up[x + 1]) + std::abs(d - l[x + 1]);
    g[kNorthEast][x] = rising + std::abs(b - up2[x + 1]) + std::abs(a - up2[x]) + std::abs(d - up[x + 1]);
    g[kNorthWest][x] = falling + std::abs(a - up2[x - 2]) + std::abs(b - up2[x - 1]) + std::abs(c - up[x - 2]);
    g[kSouthEast][x] = falling + std::abs(d - down[x + 1]) + std::abs(b - l[x + 1]) + std::abs(c - down[x]);
    g[kSouthWest][x] = rising + std::abs(c - down[x - 2]) + std::abs(a - l[x - 2]) + std::abs(d - down[x - 1]);
  }
  // Keep the directions whose change stays under halfway from the least to the greatest.
  float* use[kDirections];
  for (int i = 0; i < kDirections; ++i) use[i] = use_[i].data();
  float* inverse = inverseWeight_.data();
  for (int x = kMargin; x < w - kMargin; ++x) {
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
  const size_t rowAt = static_cast<size_t>(y) * w;
  const Quad* win = windows_.data() + rowAt;
  const Quad* down = down_.data() + rowAt;
  const Quad* across = across_.data() + rowAt;
  // Two rows away the pixel's colour sits in its own column or in both neighbouring
  // ones: offsets of the photosites to average above (0, 1) and below (2, 3), per parity.
  int sameColourReach[2][4];
  for (int parity = 0; parity < 2; ++parity) {
    const unsigned own = colours[parity];
    const bool above = pattern[(y + 6) & 7][parity] == own, below = pattern[(y + 2) & 7][parity] == own;
    sameColourReach[parity][0] = above ? -2 * w : -2 * w - 1;
    sameColourReach[parity][1] = above ? -2 * w : -2 * w + 1;
    sameColourReach[parity][2] = below ? 2 * w : 2 * w - 1;
    sameColourReach[parity][3] = below ? 2 * w : 2 * w + 1;
  }
  for (int x = kMargin; x < w - kMargin; ++x) {
    float use[kDirections];
    for (int i = 0; i < kDirections; ++i) use[i] = use_[i][x];
    const unsigned own = colours[x & 1];
    const uint16_t* v = cfa + rowAt + x;
    const int value = v[0];

    const int* reach = sameColourReach[x & 1];
    const int aboveValue = (v[reach[0]] + v[reach[1]] + 1) >> 1;
    const int belowValue = (v[reach[2]] + v[reach[3]] + 1) >> 1;
    const float left = static_cast<float>(FirstHalfWeight(std::abs(value - v[-2]), std::abs(value - v[2])));
    const float right = 2.0f - left;
    const float upper = static_cast<float>(FirstHalfWeight(std::abs(value - aboveValue), std::abs(value - belowValue)));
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
    float sum[4];
    for (int k = 0; k < 4; ++k)
      sum[k] = nl * n0.v[k] + nr * n1.v[k] + sl * s0.v[k] + sr * s1.v[k] + wu * w0.v[k] + wl * w1.v[k] +
               eu * e0.v[k] + el * e1.v[k] + ne * (ne0.v[k] + ne1.v[k]) + nw * (nw0.v[k] + nw1.v[k]) +
               se * (se0.v[k] + se1.v[k]) + sw * (sw0.v[k] + sw1.v[k]);
    const float inverse = inverseWeight_[x];
    const size_t o = static_cast<size_t>(outRow) * outWidth + (x - kMargin);
    for (unsigned k = 0; k < 4; ++k) {
      const float difference = (sum[k] - sum[own]) * inverse;
      out[k][o] = Clamp16(value + RoundToInt(difference));
    }
  }
}

}  // namespace crwprocess
