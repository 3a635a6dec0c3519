#include "develop/pssdk/process/AhdDemosaic.h"

#include <algorithm>

#include "develop/pssdk/process/DemosaicKernels.h"
#if defined(__SSE2__) && !defined(CRWPROCESS_SCALAR)
#define CRWPROCESS_SSE2 1  // CRWPROCESS_SCALAR selects the plain C++ forms
#include "develop/pssdk/process/DemosaicKernelsSse2.h"
#endif

namespace crwprocess {

using namespace demosaic;

#if defined(CRWPROCESS_SSE2)
namespace {
// Runs eight(at) for the photosites from x (even) up to end in steps of eight, the
// rest as one more step that ends at or before end (its first ones are done twice,
// which the kernels allow: they only write what they do not read). Returns the
// first photosite left undone.
template <typename Eight>
int EightAtATime(int x, int end, const Eight& eight) {
  const int start = x;
  for (; x + 8 <= end; x += 8) eight(x);
  const int last = (end - 8) & ~1;
  if (x < end && last >= start) {
    eight(last);
    return last + 8;
  }
  return x;
}
}  // namespace
#endif

AhdDemosaic::AhdDemosaic(const Matrix3& cameraToSrgb) : lab_(cameraToSrgb) {}

void AhdDemosaic::Run(const uint16_t* cfa, int width, int height, const uint8_t pattern[2][2],
                      uint16_t* const rgb[3]) {
  if (width <= 2 * kMargin || height <= 2 * kMargin) return;
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (Direction& dir : dirs_) {
    for (auto& plane : dir.rgb) plane.resize(n);
    for (auto& plane : dir.lab) plane.resize(n);
  }
  preference_.resize(n);
  green_.resize(n);
  for (auto& plane : difference_) plane.resize(n);
  median_.resize(static_cast<size_t>(width));
  for (auto& row : means_) row.resize(static_cast<size_t>(width));
  InterpolateGreen(cfa, width, height, pattern);
  for (Direction& dir : dirs_) InterpolateRedBlue(cfa, width, height, pattern, dir);
  MeasureHomogeneity(width, height);
  Choose(width, height);
  MedianOfDifferences(width, height, rgb);
}

void AhdDemosaic::InterpolateGreen(const uint16_t* cfa, int w, int h, const uint8_t pattern[2][2]) {
  uint16_t* gh = dirs_[0].rgb[kGreen].data();
  uint16_t* gv = dirs_[1].rgb[kGreen].data();
  for (int y = 2; y < h - 2; ++y) {
    const int row = y * w;
    const int greenParity = pattern[y & 1][0] == kGreen ? 0 : 1;
    auto one = [&](int x) { GreenAt(cfa, row + x, w, (x & 1) == greenParity, gh, gv); };
    int x = 2;
#if defined(CRWPROCESS_SSE2)
    for (; x < 4; ++x) one(x);
    const Lanes c{cfa + row}, up1{cfa + row - w}, down1{cfa + row + w}, up2{cfa + row - 2 * w},
        down2{cfa + row + 2 * w};
    auto eight = [&](int at) {
      if (greenParity == 0)
        Green8<0>(c, up1, down1, up2, down2, at, gh + row, gv + row);
      else
        Green8<1>(c, up1, down1, up2, down2, at, gh + row, gv + row);
    };
    x = EightAtATime(x, w - 2, eight);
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
    const RedBlueRows out{ownPlane + row, otherPlane + row, means_[0].data(), means_[1].data()};
    auto one = [&](int x) { RedBlueAt(cfa, g, row + x, x, w, (x & 1) == greenParity, out); };
    int x = 3;
#if defined(CRWPROCESS_SSE2)
    one(x++);
    const Lanes c{cfa + row}, gr{g + row}, cUp{cfa + row - w}, gUp{g + row - w},
        cDown{cfa + row + w}, gDown{g + row + w};
    auto eight = [&](int at) {
      if (greenParity == 0)
        RedBlue8<0>(c, gr, cUp, gUp, cDown, gDown, at, out);
      else
        RedBlue8<1>(c, gr, cUp, gUp, cDown, gDown, at, out);
    };
    x = EightAtATime(x, w - 3, eight);
#endif
    for (; x < w - 3; ++x) one(x);
    const int from = 3, count = w - 6;
    const uint16_t* red = own == kRed ? out.ownMean : out.otherMean;
    const uint16_t* blue = own == kRed ? out.otherMean : out.ownMean;
    lab_.ConvertRow(red + from, g + row + from, blue + from, dir.lab[0].data() + row + from,
                    dir.lab[1].data() + row + from, dir.lab[2].data() + row + from, count);
  }
}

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
#if defined(CRWPROCESS_SSE2)
    x = MeasureHomogeneity8(l0, a0, b0, l1, a1, b1, pref, x, w - 4, w);
    // The rest as the last eight once more.
    if (x < w - 4 && w - 12 >= 4)
      x = MeasureHomogeneity8(l0, a0, b0, l1, a1, b1, pref, w - 12, w - 4, w);
#endif
    for (; x < w - 4; ++x) pref[x] = static_cast<int8_t>(Preference(l0, a0, b0, l1, a1, b1, x, w));
  }
}

void AhdDemosaic::Choose(int w, int h) {
  const int m = kMargin - 2;
  for (int y = m; y < h - m; ++y) {
    const int row = y * w;
    const int8_t* mid = preference_.data() + row;
    const ChoiceRows rows{mid - w,
                          mid,
                          mid + w,
                          dirs_[0].rgb[kRed].data() + row,
                          dirs_[0].rgb[kGreen].data() + row,
                          dirs_[0].rgb[kBlue].data() + row,
                          dirs_[1].rgb[kRed].data() + row,
                          dirs_[1].rgb[kGreen].data() + row,
                          dirs_[1].rgb[kBlue].data() + row,
                          green_.data() + row,
                          difference_[0].data() + row,
                          difference_[1].data() + row};
    int x = m;
#if defined(CRWPROCESS_SSE2)
    // Reads up to 16 preferences from x - 1: past the row's end into the next
    // one, which lies inside the plane (its last rows are not chosen).
    x = EightAtATime(x, w - m, [&](int at) { Choose8(rows, at); });
#endif
    for (; x < w - m; ++x) ChooseAt(rows, x);
  }
}

void AhdDemosaic::MedianOfDifferences(int w, int h, uint16_t* const rgb[3]) {
  // First pass in place over a ring one pixel wider than the output; two saved rows
  // keep the unfiltered values its neighbours still need.
  const int m = kMargin - 1;
  for (auto& row : savedRows_) row.resize(static_cast<size_t>(w));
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
    const size_t outRow = static_cast<size_t>(y - kMargin) * static_cast<size_t>(outWidth);
    uint16_t* outGreen = rgb[kGreen] + outRow;
    for (int x = kMargin; x < w - kMargin; ++x) outGreen[x - kMargin] = green[x];
    for (int c = 0; c < 2; ++c) {
      const float* d = difference_[c].data() + row;
      MedianRow(d - w, d, d + w, med, kMargin, w - kMargin);
      uint16_t* out = rgb[c == 0 ? kRed : kBlue] + outRow;
      for (int x = kMargin; x < w - kMargin; ++x)
        out[x - kMargin] = Clamp16(green[x] + static_cast<int>(med[x]));
    }
  }
}

}  // namespace crwprocess
