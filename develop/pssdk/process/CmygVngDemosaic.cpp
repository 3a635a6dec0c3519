#include "develop/pssdk/process/CmygVngDemosaic.h"

#include <algorithm>
#include <cstdlib>

namespace crwprocess {

namespace {
constexpr int kDirections = 8;

// Windows (top-left offsets from the pixel) whose colour differences each direction
// uses, in two halves: for north and south the columns left and right of the pixel,
// for west and east the rows above and below; the diagonals have one window beside
// the pixel and the next one out. A window holding the pixel reaches one photosite
// past it, so near an edge that runs along the direction one half straddles the
// edge; the photosites of the pixel's own colour two places away say which half.
struct Offset {
  int dx, dy;
};
enum Halves { kBoth, kColumnSide, kRowSide };
struct DirectionWindows {
  Halves halves;
  Offset at[2][2];
};
const DirectionWindows kWindows[kDirections] = {
    {kColumnSide, {{{-1, -1}, {-1, -2}}, {{0, -1}, {0, -2}}}},  // north
    {kColumnSide, {{{-1, 0}, {-1, 1}}, {{0, 0}, {0, 1}}}},      // south
    {kRowSide, {{{-1, -1}, {-2, -1}}, {{-1, 0}, {-2, 0}}}},     // west
    {kRowSide, {{{0, -1}, {1, -1}}, {{0, 0}, {1, 0}}}},         // east
    {kBoth, {{{0, -1}, {0, -1}}, {{1, -2}, {1, -2}}}},          // north-east
    {kBoth, {{{-1, -1}, {-1, -1}}, {{-2, -2}, {-2, -2}}}},      // north-west
    {kBoth, {{{0, 0}, {0, 0}}, {{1, 1}, {1, 1}}}},              // south-east
    {kBoth, {{{-1, 0}, {-1, 0}}, {{-2, 1}, {-2, 1}}}},          // south-west
};
// Below this difference (of 65535) two photosites count as alike.
constexpr int kAlike = 512;

// 0: the first half (left or above) only, 1: the second only, 2: both.
int Side(int toFirst, int toSecond) {
  if (toSecond > 2 * toFirst && toSecond - toFirst > kAlike) return 0;
  if (toFirst > 2 * toSecond && toFirst - toSecond > kAlike) return 1;
  return 2;
}
constexpr int kWeightPerDirection = 4;

inline uint16_t Clamp16(int v) { return static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v); }
}  // namespace

void CmygVngDemosaic::Run(const uint16_t* cfa, int width, int height, const uint8_t pattern[8][2],
                          uint16_t* const out[4]) {
  if (width <= 2 * kMargin || height <= 2 * kMargin) return;
  SumWindows(cfa, width, height, pattern);
  for (int y = kMargin; y < height - kMargin; ++y) InterpolateRow(cfa, width, y, pattern, out, y - kMargin);
}

void CmygVngDemosaic::SumWindows(const uint16_t* cfa, int w, int h, const uint8_t pattern[8][2]) {
  const size_t n = static_cast<size_t>(w) * h;
  luma_.assign(n, 0);
  windows_.assign(n * 4, 0);
  for (int y = 0; y + 1 < h; ++y) {
    const uint16_t* top = cfa + static_cast<size_t>(y) * w;
    const uint16_t* bottom = top + w;
    const uint8_t* topColours = pattern[y & 7];
    const uint8_t* bottomColours = pattern[(y + 1) & 7];
    int32_t* luma = luma_.data() + static_cast<size_t>(y) * w;
    for (int x = 0; x + 1 < w; ++x) luma[x] = top[x] + top[x + 1] + bottom[x] + bottom[x + 1];
    uint16_t* win = windows_.data() + static_cast<size_t>(y) * w * 4;
    for (int x = 0; x + 1 < w; ++x) {
      const int p = x & 1, q = p ^ 1;
      uint16_t* v = win + 4 * x;
      v[topColours[p]] = top[x];
      v[topColours[q]] = top[x + 1];
      v[bottomColours[p]] = bottom[x];
      v[bottomColours[q]] = bottom[x + 1];
    }
  }
}

void CmygVngDemosaic::InterpolateRow(const uint16_t* cfa, int w, int y, const uint8_t pattern[8][2],
                                     uint16_t* const out[4], int outRow) {
  const int outWidth = w - 2 * kMargin;
  const uint8_t* colours = pattern[y & 7];
  for (int x = kMargin; x < w - kMargin; ++x) {
    const size_t at = static_cast<size_t>(y) * w + x;
    const int32_t* l = luma_.data() + at;
    auto L = [l, w](int dx, int dy) { return l[dy * w + dx]; };
    // The four windows holding the pixel: nw, ne, sw, se.
    const int32_t a = L(-1, -1), b = L(0, -1), c = L(-1, 0), d = L(0, 0);
    const int32_t across = std::abs(a - c) + std::abs(b - d), along = std::abs(a - b) + std::abs(c - d);
    int32_t gradient[kDirections];
    gradient[0] = across + std::abs(L(-1, -2) - a) + std::abs(L(0, -2) - b);
    gradient[1] = across + std::abs(c - L(-1, 1)) + std::abs(d - L(0, 1));
    gradient[2] = along + std::abs(L(-2, -1) - a) + std::abs(L(-2, 0) - c);
    gradient[3] = along + std::abs(b - L(1, -1)) + std::abs(d - L(1, 0));
    const int32_t rising = std::abs(c - b), falling = std::abs(a - d);
    gradient[4] = rising + std::abs(b - L(1, -2)) + std::abs(a - L(0, -2)) + std::abs(d - L(1, -1));
    gradient[5] = falling + std::abs(a - L(-2, -2)) + std::abs(b - L(-1, -2)) + std::abs(c - L(-2, -1));
    gradient[6] = falling + std::abs(d - L(1, 1)) + std::abs(b - L(1, 0)) + std::abs(c - L(0, 1));
    gradient[7] = rising + std::abs(c - L(-2, 1)) + std::abs(a - L(-2, 0)) + std::abs(d - L(-1, 1));
    int32_t least = gradient[0], most = gradient[0];
    for (int i = 1; i < kDirections; ++i) {
      least = std::min(least, gradient[i]);
      most = std::max(most, gradient[i]);
    }
    const int32_t threshold = least + (most - least) / 2;

    const unsigned own = colours[x & 1];
    const uint16_t* v = cfa + at;
    const int value = v[0];
    const int columnSide = Side(std::abs(value - v[-2]), std::abs(value - v[2]));
    // Two rows away the pixel's colour sits in its own column or in both neighbouring ones.
    const bool ownColumnAbove = pattern[(y + 6) & 7][x & 1] == own;  // row y - 2
    const bool ownColumnBelow = pattern[(y + 2) & 7][x & 1] == own;
    const int aboveValue = ownColumnAbove ? v[-2 * w] : (v[-2 * w - 1] + v[-2 * w + 1] + 1) >> 1;
    const int belowValue = ownColumnBelow ? v[2 * w] : (v[2 * w - 1] + v[2 * w + 1] + 1) >> 1;
    const int rowSide = Side(std::abs(value - aboveValue), std::abs(value - belowValue));

    int32_t sum[4] = {0, 0, 0, 0};
    int32_t weight = 0;
    for (int i = 0; i < kDirections; ++i) {
      if (gradient[i] > threshold) continue;
      const DirectionWindows& dir = kWindows[i];
      const int side = dir.halves == kColumnSide ? columnSide : dir.halves == kRowSide ? rowSide : 2;
      const int perWindow = side == 2 ? 1 : 2;
      for (int half = 0; half < 2; ++half) {
        if (side != 2 && side != half) continue;
        for (const Offset& o : dir.at[half]) {
          const uint16_t* win = windows_.data() + (at + o.dy * w + o.dx) * 4;
          const int32_t base = win[own];
          sum[0] += perWindow * (win[0] - base);
          sum[1] += perWindow * (win[1] - base);
          sum[2] += perWindow * (win[2] - base);
          sum[3] += perWindow * (win[3] - base);
        }
      }
      weight += kWeightPerDirection;
    }
    const size_t o = static_cast<size_t>(outRow) * outWidth + (x - kMargin);
    for (unsigned k = 0; k < 4; ++k) {
      const int estimate = value + (sum[k] + (sum[k] >= 0 ? weight / 2 : -weight / 2)) / weight;
      out[k][o] = k == own ? static_cast<uint16_t>(value) : Clamp16(estimate);
    }
  }
}

}  // namespace crwprocess
