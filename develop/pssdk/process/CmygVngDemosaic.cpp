#include "develop/pssdk/process/CmygVngDemosaic.h"

#include <algorithm>
#include <cstdlib>

namespace crwprocess {

namespace {
constexpr int kDirections = 8;

// Windows (top-left offsets from the pixel) whose colour differences each direction
// uses: the two or one holding the pixel on that side, and the next ones out. The
// diagonals have half as many and count twice, so every direction weighs the same.
struct Offset {
  int dx, dy;
};
struct DirectionWindows {
  int count;
  int weight;
  Offset at[4];
};
const DirectionWindows kWindows[kDirections] = {
    {4, 1, {{-1, -1}, {0, -1}, {-1, -2}, {0, -2}}},  // north
    {4, 1, {{-1, 0}, {0, 0}, {-1, 1}, {0, 1}}},      // south
    {4, 1, {{-1, -1}, {-1, 0}, {-2, -1}, {-2, 0}}},  // west
    {4, 1, {{0, -1}, {0, 0}, {1, -1}, {1, 0}}},      // east
    {2, 2, {{0, -1}, {1, -2}}},                      // north-east
    {2, 2, {{-1, -1}, {-2, -2}}},                    // north-west
    {2, 2, {{0, 0}, {1, 1}}},                        // south-east
    {2, 2, {{-1, 0}, {-2, 1}}},                      // south-west
};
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
    int32_t sum[4] = {0, 0, 0, 0};
    int32_t weight = 0;
    for (int i = 0; i < kDirections; ++i) {
      if (gradient[i] > threshold) continue;
      const DirectionWindows& dir = kWindows[i];
      for (int k = 0; k < dir.count; ++k) {
        const uint16_t* v = windows_.data() + (at + dir.at[k].dy * w + dir.at[k].dx) * 4;
        const int32_t base = v[own];
        sum[0] += dir.weight * (v[0] - base);
        sum[1] += dir.weight * (v[1] - base);
        sum[2] += dir.weight * (v[2] - base);
        sum[3] += dir.weight * (v[3] - base);
      }
      weight += kWeightPerDirection;
    }
    const int value = cfa[at];
    const size_t o = static_cast<size_t>(outRow) * outWidth + (x - kMargin);
    for (unsigned k = 0; k < 4; ++k) {
      const int estimate = value + (sum[k] + (sum[k] >= 0 ? weight / 2 : -weight / 2)) / weight;
      out[k][o] = k == own ? static_cast<uint16_t>(value) : Clamp16(estimate);
    }
  }
}

}  // namespace crwprocess
