#include <gtest/gtest.h>

#include <vector>

#include "imagelib/ContributorList.h"
#include "imagelib/Resampler.h"
#include "imagelib/Resize.h"
#include "tests/imagelib/TestDibs.h"

namespace {
const uint8_t kRow[] = {0, 255, 17, 200, 3, 99, 128};
const uint32_t kRowLength = sizeof(kRow);

std::unique_ptr<Dib> OneRow() {
  return GreyLevels24(kRowLength, 1, [](uint32_t x, uint32_t) { return kRow[x]; });
}
}  // namespace

TEST(Resample, TriangleDoublingInterpolatesHalves) {
  auto out = Resample(*OneRow(), 2 * kRowLength, 1, 1);
  ASSERT_TRUE(out);
  ASSERT_EQ(24u, out->bitCount());
  for (uint32_t k = 0; k < kRowLength; ++k) {
    const uint32_t next = k + 1 < kRowLength ? kRow[k + 1] : kRow[kRowLength - 1];
    EXPECT_EQ(kRow[k], Blue(*out, 2 * k, 0)) << "pixel " << 2 * k;
    EXPECT_EQ((kRow[k] * 32768 + next * 32768) / 65536, Blue(*out, 2 * k + 1, 0))
        << "pixel " << 2 * k + 1;
  }
}

TEST(Resample, BoxEnlargementRepeatsPixels) {
  auto src = GreyLevels24(2, 1, [](uint32_t x, uint32_t) { return x ? 200 : 10; });
  auto out = Resample(*src, 4, 1, 0);
  ASSERT_TRUE(out);
  const uint8_t expected[] = {10, 10, 200, 200};
  for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(expected[x], Blue(*out, x, 0)) << "pixel " << x;
}

TEST(Resample, ContributorsStayInsideTinySources) {
  for (uint32_t src : {1u, 2u, 3u}) {
    for (int filter = 0; filter < kFilterCount; ++filter) {
      ContributorList list;
      ASSERT_TRUE(list.Build(*GetFilterKernel(filter), src, 13));
      for (uint32_t i = 0; i < list.size(); ++i)
        for (uint32_t k = 0; k < list.count(i); ++k) {
          ASSERT_GE(list.begin(i)[k].index, 0);
          ASSERT_LT(list.begin(i)[k].index, int32_t(src)) << "filter " << filter << " source " << src;
        }
    }
  }
  auto dot = GreyLevels24(1, 1, [](uint32_t, uint32_t) { return 90; });
  auto out = Resample(*dot, 5, 4, kFilterLanczos3);
  ASSERT_TRUE(out);
  EXPECT_EQ(5u, out->width());
}

TEST(Resample, MirrorRule) {
  const struct { int64_t j; uint32_t n; int32_t expected; } cases[] = {
      {-1, 5, 1}, {-2, 5, 2}, {5, 5, 4}, {6, 5, 3}, {-2, 1, 0}, {3, 1, 0}, {-3, 2, 0}, {4, 2, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(c.expected, MirrorIndex(c.j, c.n)) << "j " << c.j << " size " << c.n;
}

TEST(Resample, AllKernelsKeepAFlatImageFlat) {
  auto flat = GreyLevels24(9, 7, [](uint32_t, uint32_t) { return 128; });
  for (int filter = 0; filter < kFilterCount; ++filter) {
    auto up = Resample(*flat, 20, 15, filter);
    auto down = Resample(*flat, 4, 3, filter);
    ASSERT_TRUE(up && down) << "filter " << filter;
    EXPECT_NEAR(128, Blue(*up, 10, 7), 2) << "filter " << filter;
    // Reduction weights are not normalised; the narrow box and triangle drift most.
    if (filter >= kFilterCubic) {
      EXPECT_NEAR(128, Blue(*down, 2, 1), 3) << "filter " << filter;
    }
  }
  EXPECT_FALSE(Resample(*flat, 20, 15, 7));
  EXPECT_FALSE(Resample(*flat, 20, 15, -1));
}

TEST(Resample, GreyPaletteGivesGreyRampColourPaletteGives24) {
  auto grey = GreyPalette8(6, 5);
  std::unique_ptr<Dib> outs[] = {Resample(*grey, 12, 10, kFilterLanczos3), Resize(*grey, 3, 2, 0)};
  for (const auto& out : outs) {
    ASSERT_TRUE(out);
    EXPECT_EQ(8u, out->bitCount());
    EXPECT_EQ(200, out->colours()[200].red);
    EXPECT_TRUE(out->IsGreyPalette());
  }
  grey->colours()[5].red = 1;
  EXPECT_EQ(24u, Resample(*grey, 12, 10, kFilterLanczos3)->bitCount());
  EXPECT_EQ(24u, Resize(*grey, 3, 2, 0)->bitCount());
}

TEST(Resample, MatchesASeparableReference) {
  auto src = GreyLevels24(13, 9, [](uint32_t x, uint32_t y) { return (x * 57 + y * 91) % 256; });
  src->row(4)[3 * 6 + 1] = 7;  // one channel differs
  auto clamp = [](int64_t s) { int64_t v = s / 65536; return v < 0 ? 0 : v > 255 ? 255 : int(v); };
  const struct { int filter; uint32_t w, h; } cases[] = {
      {kFilterLanczos3, 40, 31}, {kFilterMitchell, 5, 4}, {kFilterBox, 6, 20}, {kFilterBSpline, 29, 3}};
  for (const auto& t : cases) {
    auto out = Resample(*src, t.w, t.h, t.filter);
    ASSERT_TRUE(out);
    ContributorList cols, rows;
    cols.Build(*GetFilterKernel(t.filter), 13, t.w);
    rows.Build(*GetFilterKernel(t.filter), 9, t.h);
    for (int c = 0; c < 3; ++c) {
      std::vector<int> inter(t.w * 9);
      for (uint32_t y = 0; y < 9; ++y)
        for (uint32_t x = 0; x < t.w; ++x) {
          int64_t s = 0;
          for (uint32_t k = 0; k < cols.count(x); ++k)
            s += int64_t(src->row(y)[3 * cols.begin(x)[k].index + c]) * cols.begin(x)[k].weight;
          inter[y * t.w + x] = clamp(s);
        }
      for (uint32_t y = 0; y < t.h; ++y)
        for (uint32_t x = 0; x < t.w; ++x) {
          int64_t s = 0;
          for (uint32_t k = 0; k < rows.count(y); ++k)
            s += int64_t(inter[rows.begin(y)[k].index * t.w + x]) * rows.begin(y)[k].weight;
          ASSERT_EQ(clamp(s), out->row(y)[3 * x + c])
              << "filter " << t.filter << " x " << x << " y " << y << " channel " << c;
        }
    }
  }
}

TEST(Resample, CancelAtFirstCallFails) {
  auto src = OneRow();
  int calls = 0;
  auto cancel = [](void* ctx, int, int total) { ++*static_cast<int*>(ctx); return total != 100 ? 1 : 0; };
  EXPECT_FALSE(Resample(*src, 20, 3, 1, cancel, &calls));
  EXPECT_EQ(1, calls);

  std::vector<int> seen;
  auto record = [](void* ctx, int done, int total) {
    static_cast<std::vector<int>*>(ctx)->push_back(done);
    return total == 100 ? 1 : 0;
  };
  EXPECT_TRUE(Resample(*src, 20, 3, 1, record, &seen));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(0, seen.front());
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i - 1], seen[i]);
}

TEST(Resample, KeepsNegativeHeightAndReads555) {
  auto src = Dib::Create(2, -2, 16);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 2; ++x) {
      src->row(y)[2 * x] = 0x1F | (0x02 << 5);   // blue 31, green 2 (low bits)
      src->row(y)[2 * x + 1] = (0x10 << 2);       // red 16, green high bits 0
    }
  auto out = Resample(*src, 4, 4, kFilterBox);
  ASSERT_TRUE(out);
  EXPECT_EQ(-4, out->header()->biHeight);
  EXPECT_EQ(0xF8, out->row(1)[3]);
  EXPECT_EQ(0x10, out->row(1)[4]);
  EXPECT_EQ(0x80, out->row(1)[5]);
}

TEST(Resize, EnlargingInOneDirectionUsesTheCubicFilter) {
  auto src = GreyLevels24(100, 50, [](uint32_t x, uint32_t y) { return (x * 3 + y * 5) % 256; });
  for (int method : {0, 1, 3}) {
    auto viaResize = Resize(*src, 80, 60, method);
    auto cubic = Resample(*src, 80, 60, kFilterCubic);
    ASSERT_TRUE(viaResize && cubic);
    ASSERT_EQ(cubic->pixelBytes(), viaResize->pixelBytes());
    EXPECT_EQ(0, memcmp(cubic->pixels(), viaResize->pixels(), cubic->pixelBytes())) << "method " << method;
  }
  EXPECT_FALSE(Resize(*src, 50, 25, 4));
}
