#include "develop/pssdk/process/AhdDemosaic.h"

#include <algorithm>
#include <cstdlib>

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

// First x >= `from` whose colour is (or, with want = false, is not) green.
inline int FirstX(const uint8_t* colours, int from, bool green) {
  return (colours[from & 1] == kGreen) == green ? from : from + 1;
}
}  // namespace

AhdDemosaic::AhdDemosaic(const Matrix3& cameraToSrgb) : lab_(cameraToSrgb) {}

void AhdDemosaic::Run(const uint16_t* cfa, int width, int height, const uint8_t pattern[2][2],
                      uint16_t* rgb) {
  if (width <= 2 * kMargin || height <= 2 * kMargin) return;
  const size_t n = static_cast<size_t>(width) * height;
  for (Direction& dir : dirs_) {
    for (auto& plane : dir.rgb) plane.resize(n);
    for (auto& plane : dir.lab) plane.resize(n);
  }
  preference_.resize(n);
  columnSums_.resize(width);
  InterpolateGreen(cfa, width, height, pattern);
  for (Direction& dir : dirs_) InterpolateRedBlue(cfa, width, height, pattern, dir);
  MeasureHomogeneity(width, height);
  Choose(width, height, rgb);
}

void AhdDemosaic::InterpolateGreen(const uint16_t* cfa, int w, int h, const uint8_t pattern[2][2]) {
  uint16_t* gh = dirs_[0].rgb[kGreen].data();
  uint16_t* gv = dirs_[1].rgb[kGreen].data();
  for (int y = 2; y < h - 2; ++y) {
    const int row = y * w;
    // Photosites of one colour alternate along a row.
    for (int x = FirstX(pattern[y & 1], 2, true); x < w - 2; x += 2) gh[row + x] = gv[row + x] = cfa[row + x];
    for (int x = FirstX(pattern[y & 1], 2, false); x < w - 2; x += 2) {
      gh[row + x] = GreenAlong(cfa, row + x, 1);
      gv[row + x] = GreenAlong(cfa, row + x, w);
    }
  }
}

void AhdDemosaic::InterpolateRedBlue(const uint16_t* cfa, int w, int h, const uint8_t pattern[2][2],
                                     Direction& dir) {
  const uint16_t* g = dir.rgb[kGreen].data();
  auto diff = [&](int p) { return static_cast<int>(cfa[p]) - g[p]; };
  for (int y = 3; y < h - 3; ++y) {
    const uint8_t* colours = pattern[y & 1];
    const int row = y * w;
    // At red and blue photosites: the other of the two from the diagonal neighbours.
    const int xc = FirstX(colours, 3, false);
    const uint8_t own = colours[xc & 1];
    uint16_t* ownPlane = dir.rgb[own].data();
    uint16_t* otherPlane = dir.rgb[kRed + kBlue - own].data();
    for (int x = xc; x < w - 3; x += 2) {
      const int p = row + x;
      ownPlane[p] = cfa[p];
      otherPlane[p] = Clamp16(g[p] + (diff(p - w - 1) + diff(p - w + 1) + diff(p + w - 1) + diff(p + w + 1)) / 4);
    }
    // At green photosites: one colour from the row neighbours, the other from the column's.
    const int xg = FirstX(colours, 3, true);
    const uint8_t rowColour = colours[(xg + 1) & 1];
    uint16_t* rowPlane = dir.rgb[rowColour].data();
    uint16_t* columnPlane = dir.rgb[kRed + kBlue - rowColour].data();
    for (int x = xg; x < w - 3; x += 2) {
      const int p = row + x;
      rowPlane[p] = Clamp16(g[p] + (diff(p - 1) + diff(p + 1)) / 2);
      columnPlane[p] = Clamp16(g[p] + (diff(p - w) + diff(p + w)) / 2);
    }
    const int from = row + 3, count = w - 6;
    lab_.ConvertRow(dir.rgb[kRed].data() + from, dir.rgb[kGreen].data() + from, dir.rgb[kBlue].data() + from,
                    dir.lab[0].data() + from, dir.lab[1].data() + from, dir.lab[2].data() + from, count);
  }
}

void AhdDemosaic::MeasureHomogeneity(int w, int h) {
  const int16_t* l[2] = {dirs_[0].lab[0].data(), dirs_[1].lab[0].data()};
  const int16_t* a[2] = {dirs_[0].lab[1].data(), dirs_[1].lab[1].data()};
  const int16_t* b[2] = {dirs_[0].lab[2].data(), dirs_[1].lab[2].data()};
  const int offsets[4] = {-1, 1, -w, w};
  for (int y = 4; y < h - 4; ++y) {
    int8_t* pref = preference_.data() + y * w;
    for (int x = 4; x < w - 4; ++x) {
      const int p = y * w + x;
      int ldiff[2][4], abdiff[2][4];
      for (int d = 0; d < 2; ++d) {
        for (int i = 0; i < 4; ++i) {
          const int q = p + offsets[i];
          const int da = a[d][p] - a[d][q], db = b[d][p] - b[d][q];
          ldiff[d][i] = std::abs(l[d][p] - l[d][q]);
          abdiff[d][i] = da * da + db * db;
        }
      }
      // Each direction is judged against the tolerance of the neighbours it interpolated from.
      const int leps = std::min(std::max(ldiff[0][0], ldiff[0][1]), std::max(ldiff[1][2], ldiff[1][3]));
      const int abeps = std::min(std::max(abdiff[0][0], abdiff[0][1]), std::max(abdiff[1][2], abdiff[1][3]));
      int score = 0;
      for (int i = 0; i < 4; ++i) {
        score += (ldiff[0][i] <= leps) & (abdiff[0][i] <= abeps);
        score -= (ldiff[1][i] <= leps) & (abdiff[1][i] <= abeps);
      }
      pref[x] = static_cast<int8_t>(score);
    }
  }
}

void AhdDemosaic::Choose(int w, int h, uint16_t* rgb) {
  const int outWidth = w - 2 * kMargin;
  int16_t* sums = columnSums_.data();
  for (int y = kMargin; y < h - kMargin; ++y) {
    const int8_t* up = preference_.data() + (y - 1) * w;
    const int8_t* mid = up + w;
    const int8_t* down = mid + w;
    for (int x = kMargin - 1; x <= w - kMargin; ++x) sums[x] = static_cast<int16_t>(up[x] + mid[x] + down[x]);
    uint16_t* out = rgb + static_cast<size_t>(y - kMargin) * outWidth * 3;
    for (int x = kMargin; x < w - kMargin; ++x, out += 3) {
      const int p = y * w + x;
      const int score = sums[x - 1] + sums[x] + sums[x + 1];
      if (score != 0) {
        const Direction& dir = dirs_[score > 0 ? 0 : 1];
        for (int c = 0; c < 3; ++c) out[c] = dir.rgb[c][p];
        continue;
      }
      for (int c = 0; c < 3; ++c) out[c] = static_cast<uint16_t>((dirs_[0].rgb[c][p] + dirs_[1].rgb[c][p] + 1) >> 1);
    }
  }
}

}  // namespace crwprocess
