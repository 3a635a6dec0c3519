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

void AhdDemosaic::Start(int width, const uint8_t pattern[2][2]) {
  width_ = width;
  pushed_ = 0;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) pattern_[i][j] = pattern[i][j];
  cfa_.Resize(width);
  for (Direction& dir : dirs_) {
    for (auto& plane : dir.rgb) plane.Resize(width);
    for (auto& plane : dir.lab) plane.Resize(width);
  }
  preference_.Resize(width);
  green_.Resize(width);
  for (auto& plane : difference_) plane.Resize(width);
  for (auto& plane : filtered_) plane.Resize(width);
  const size_t w = static_cast<size_t>(width);
  for (auto& row : means_) row.assign(w, 0);
  median_.assign(w, 0.0f);
  red_.assign(w, 0);
  blue_.assign(w, 0);
}

// Row k done, each stage follows as soon as the rows it reads are there.
bool AhdDemosaic::Push() {
  const int k = pushed_++;
  if (k >= 4) InterpolateGreen(k - 2);
  if (k >= 6)
    for (Direction& dir : dirs_) InterpolateRedBlue(k - 3, dir);
  if (k >= 8) MeasureHomogeneity(k - 4);
  if (k >= 10) Choose(k - 5);
  if (k >= 12) FirstMedian(k - 6);
  if (k < 2 * kMargin) return false;
  SecondMedian(k - kMargin);
  return true;
}

void AhdDemosaic::InterpolateGreen(int y) {
  const int w = width_;
  const CfaWindow c{cfa_.Row(y - 2), cfa_.Row(y - 1), cfa_.Row(y), cfa_.Row(y + 1),
                    cfa_.Row(y + 2)};
  uint16_t* gh = dirs_[0].rgb[kGreen].Row(y);
  uint16_t* gv = dirs_[1].rgb[kGreen].Row(y);
  const int greenParity = pattern_[y & 1][0] == kGreen ? 0 : 1;
  auto one = [&](int x) { GreenAt(c, x, (x & 1) == greenParity, gh, gv); };
  int x = 2;
#if defined(CRWPROCESS_SSE2)
  for (; x < 4; ++x) one(x);
  const Lanes at{c.at}, up1{c.up}, down1{c.down}, up2{c.up2}, down2{c.down2};
  x = EightAtATime(
      x, w - 2, [&](int from) { Green8(at, up1, down1, up2, down2, from, greenParity, gh, gv); });
#endif
  for (; x < w - 2; ++x) one(x);
}

void AhdDemosaic::InterpolateRedBlue(int y, Direction& dir) {
  const int w = width_;
  const uint8_t* colours = pattern_[y & 1];
  // The row's red or blue photosites (`own`) are also the row neighbours of its
  // green ones; the other colour lies on the diagonals and in the columns.
  const int greenParity = colours[0] == kGreen ? 0 : 1;
  const uint8_t own = colours[1 - greenParity];
  auto& green = dir.rgb[kGreen];
  const RedBlueWindow window{cfa_.Row(y - 1),  cfa_.Row(y),  cfa_.Row(y + 1),
                             green.Row(y - 1), green.Row(y), green.Row(y + 1)};
  const RedBlueRows out{dir.rgb[own].Row(y), dir.rgb[kRed + kBlue - own].Row(y), means_[0].data(),
                        means_[1].data()};
  auto one = [&](int x) { RedBlueAt(window, x, (x & 1) == greenParity, out); };
  int x = 3;
#if defined(CRWPROCESS_SSE2)
  one(x++);
  const Lanes c{window.c}, gr{window.g}, cUp{window.cUp}, gUp{window.gUp}, cDown{window.cDown},
      gDown{window.gDown};
  x = EightAtATime(x, w - 3,
                   [&](int at) { RedBlue8(c, gr, cUp, gUp, cDown, gDown, at, greenParity, out); });
#endif
  for (; x < w - 3; ++x) one(x);
  const int from = 3, count = w - 6;
  const uint16_t* red = own == kRed ? out.ownMean : out.otherMean;
  const uint16_t* blue = own == kRed ? out.otherMean : out.ownMean;
  lab_.ConvertRow(red + from, window.g + from, blue + from, dir.lab[0].Row(y) + from,
                  dir.lab[1].Row(y) + from, dir.lab[2].Row(y) + from, count);
}

void AhdDemosaic::MeasureHomogeneity(int y) {
  const int w = width_;
  LabWindow d[2];
  for (int k = 0; k < 2; ++k) {
    auto& lab = dirs_[k].lab;
    auto row = [&](int at) { return LabRow{lab[0].Row(at), lab[1].Row(at), lab[2].Row(at)}; };
    d[k] = {row(y - 1), row(y), row(y + 1)};
  }
  int8_t* pref = preference_.Row(y);
  int x = 4;
#if defined(CRWPROCESS_SSE2)
  x = MeasureHomogeneity8(d[0], d[1], pref, x, w - 4);
  // The rest as the last eight once more.
  if (x < w - 4 && w - 12 >= 4) x = MeasureHomogeneity8(d[0], d[1], pref, w - 12, w - 4);
#endif
  for (; x < w - 4; ++x) pref[x] = static_cast<int8_t>(Preference(d[0], d[1], x));
}

void AhdDemosaic::Choose(int y) {
  const int w = width_, m = kMargin - 2;
  const ChoiceRows rows{preference_.Row(y - 1),      preference_.Row(y),
                        preference_.Row(y + 1),      dirs_[0].rgb[kRed].Row(y),
                        dirs_[0].rgb[kGreen].Row(y), dirs_[0].rgb[kBlue].Row(y),
                        dirs_[1].rgb[kRed].Row(y),   dirs_[1].rgb[kGreen].Row(y),
                        dirs_[1].rgb[kBlue].Row(y),  green_.Row(y),
                        difference_[0].Row(y),       difference_[1].Row(y)};
  int x = m;
#if defined(CRWPROCESS_SSE2)
  // Reads up to 16 preferences from x - 1, past the row's end into its padding.
  x = EightAtATime(x, w - m, [&](int at) { Choose8(rows, at); });
#endif
  for (; x < w - m; ++x) ChooseAt(rows, x);
}

// A ring one pixel wider than the output, so that the second pass reads only
// filtered values.
void AhdDemosaic::FirstMedian(int y) {
  const int m = kMargin - 1;
  for (int c = 0; c < 2; ++c) {
    auto& d = difference_[c];
    MedianRow(d.Row(y - 1), d.Row(y), d.Row(y + 1), filtered_[c].Row(y), m, width_ - m);
  }
}

void AhdDemosaic::SecondMedian(int y) {
  const int w = width_;
  const uint16_t* green = green_.Row(y);
  float* med = median_.data();
  for (int c = 0; c < 2; ++c) {
    auto& d = filtered_[c];
    MedianRow(d.Row(y - 1), d.Row(y), d.Row(y + 1), med, kMargin, w - kMargin);
    uint16_t* out = (c == 0 ? red_ : blue_).data();
    for (int x = kMargin; x < w - kMargin; ++x)
      out[x - kMargin] = Clamp16(green[x] + static_cast<int>(med[x]));
  }
  output_[kRed] = red_.data();
  output_[kGreen] = green + kMargin;
  output_[kBlue] = blue_.data();
}

}  // namespace crwprocess
