// Two developments of one scene side by side: where one sits in the other,
// how their colour balance and their content compare. Pictures are 8-bit
// R, G, B, rows top to bottom, no padding.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

struct RgbPicture {
  const uint8_t* rgb = nullptr;
  uint32_t width = 0, height = 0;
  int at(int x, int y, int c) const { return rgb[(size_t(y) * width + size_t(x)) * 3 + size_t(c)]; }
};

// `part` laid on `whole` with its top-left at (dx, dy): the rectangle of
// part's pixels that land inside whole.
struct Overlap {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

inline Overlap OverlapAt(const RgbPicture& whole, const RgbPicture& part, int dx, int dy) {
  Overlap o;
  o.x0 = std::max(0, -dx);
  o.y0 = std::max(0, -dy);
  o.x1 = std::min(int(part.width), int(whole.width) - dx);
  o.y1 = std::min(int(part.height), int(whole.height) - dy);
  return o;
}

// Mean absolute difference of the channel sums over the overlap, every
// second pixel; a large number when nothing overlaps.
inline double PlacedDifference(const RgbPicture& whole, const RgbPicture& part, int dx, int dy) {
  const Overlap o = OverlapAt(whole, part, dx, dy);
  if (o.empty()) return 1e9;
  double sum = 0;
  size_t n = 0;
  for (int y = o.y0; y < o.y1; y += 2)
    for (int x = o.x0; x < o.x1; x += 2) {
      int a = 0, b = 0;
      for (int c = 0; c < 3; ++c) {
        a += part.at(x, y, c);
        b += whole.at(x + dx, y + dy, c);
      }
      sum += std::abs(a - b);
      ++n;
    }
  return sum / double(n);
}

struct Placement {
  int dx = 0, dy = 0;
};

// Where `part` fits `whole` best, searched within radius of (cx, cy).
inline Placement BestPlacement(const RgbPicture& whole, const RgbPicture& part, int cx, int cy,
                               int radius) {
  Placement best{cx, cy};
  double bestDifference = 1e18;
  for (int dy = cy - radius; dy <= cy + radius; ++dy)
    for (int dx = cx - radius; dx <= cx + radius; ++dx) {
      const double d = PlacedDifference(whole, part, dx, dy);
      if (d < bestDifference) {
        bestDifference = d;
        best = {dx, dy};
      }
    }
  return best;
}

// R / G and B / G of the channel sums over a rectangle of the picture.
inline std::array<double, 2> ColourBalance(const RgbPicture& p, int x0, int y0, int x1, int y1) {
  double sum[3] = {0, 0, 0};
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      for (int c = 0; c < 3; ++c) sum[c] += p.at(x, y, c);
  return {sum[0] / sum[1], sum[2] / sum[1]};
}

// Correlation of the two pictures' block means (channel sums over blocks of
// block x block pixels) over the overlap of `part` placed at (dx, dy).
inline double BlockCorrelation(const RgbPicture& whole, const RgbPicture& part, int dx, int dy,
                               int block = 16) {
  const Overlap o = OverlapAt(whole, part, dx, dy);
  std::vector<double> a, b;
  for (int by = o.y0; by + block <= o.y1; by += block)
    for (int bx = o.x0; bx + block <= o.x1; bx += block) {
      double sa = 0, sb = 0;
      for (int y = by; y < by + block; ++y)
        for (int x = bx; x < bx + block; ++x)
          for (int c = 0; c < 3; ++c) {
            sa += part.at(x, y, c);
            sb += whole.at(x + dx, y + dy, c);
          }
      a.push_back(sa);
      b.push_back(sb);
    }
  if (a.size() < 2) return 0;
  double ma = 0, mb = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    ma += a[i];
    mb += b[i];
  }
  ma /= double(a.size());
  mb /= double(b.size());
  double cov = 0, va = 0, vb = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    cov += (a[i] - ma) * (b[i] - mb);
    va += (a[i] - ma) * (a[i] - ma);
    vb += (b[i] - mb) * (b[i] - mb);
  }
  return va > 0 && vb > 0 ? cov / std::sqrt(va * vb) : 0;
}
