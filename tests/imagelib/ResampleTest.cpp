/*
 * Holds the resampler to its arithmetic, from the contributor lists up to finished bitmaps. Lists
 * are checked for indexes inside the source, weights that sum to 65536, and pair steps and shared
 * copies that agree with a plain build. Bitmaps are compared with values worked out by hand or
 * with a slow two-pass loop over the same lists, so an error in a list shows in the list tests and
 * not in that loop. The SSE2 loops must give the portable loops' bytes on rows from a fixed-seed
 * generator.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "imagelib/ContributorList.h"
#include "imagelib/FilterWeights.h"
#include "imagelib/Resampler.h"
#include "imagelib/Resize.h"
#include "tests/imagelib/TestDibs.h"

namespace {
// Uneven levels with 0 and 255 side by side, so that taking the wrong neighbour or swapping the
// two weights changes the result.
const uint8_t kRow[] = {0, 255, 17, 200, 3, 99, 128};
const uint32_t kRowLength = sizeof(kRow);

// With a height of one kept at one, the vertical pass has nothing to mix and the tests see the
// horizontal weights alone.
std::unique_ptr<Dib> OneRow() {
  return GreyLevels24(kRowLength, 1, [](uint32_t x, uint32_t) { return kRow[x]; });
}
}  // namespace

TEST(Resample, TriangleDoublingWeighsQuarters) {
  // Output centres fall a quarter source pixel either side of each source
  // centre: pixel 2k is (p(k - 1) + 3 p(k)) / 4, pixel 2k + 1 is
  // (3 p(k) + p(k + 1)) / 4, rounded; the neighbours past the ends are mirrored.
  auto out = Resample(*OneRow(), 2 * kRowLength, 1, 1);
  ASSERT_TRUE(out);
  ASSERT_EQ(24u, out->bitCount());
  // One step past either end the mirror repeats the end pixel.
  auto p = [](int k) { return int(kRow[k < 0 ? 0 : k >= int(kRowLength) ? kRowLength - 1 : k]); };
  for (int k = 0; k < int(kRowLength); ++k) {
    // The added 2 rounds the division by 4 to nearest. For k = 1 the neighbours are 0 and 17:
    // pixel 2 is (0 + 765 + 2) / 4 = 191 and pixel 3 is (765 + 17 + 2) / 4 = 196.
    EXPECT_EQ((p(k - 1) + 3 * p(k) + 2) / 4, Blue(*out, 2 * k, 0)) << "pixel " << 2 * k;
    EXPECT_EQ((3 * p(k) + p(k + 1) + 2) / 4, Blue(*out, 2 * k + 1, 0)) << "pixel " << 2 * k + 1;
  }
}

// Doubling puts the output centres at 0.25, 0.75, 1.25 and 1.75 source pixels, two inside each
// source pixel, so the box has one contributor and no blending.
TEST(Resample, BoxEnlargementRepeatsPixels) {
  auto src = GreyLevels24(2, 1, [](uint32_t x, uint32_t) { return x ? 200 : 10; });
  auto out = Resample(*src, 4, 1, 0);
  ASSERT_TRUE(out);
  const uint8_t expected[] = {10, 10, 200, 200};
  for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(expected[x], Blue(*out, x, 0)) << "pixel " << x;
}

// A kernel wider than the source reaches past both ends, perhaps more than once. The filter loops
// read the source through these indexes, so one outside 0 to src - 1 would read beyond the row.
TEST(Resample, ContributorsStayInsideTinySources) {
  for (uint32_t src : {1u, 2u, 3u}) {
    for (int filter = 0; filter < kFilterCount; ++filter) {
      ContributorList list;
      ASSERT_TRUE(list.Build(*GetFilterKernel(filter), src, 13));
      for (uint32_t i = 0; i < list.size(); ++i)
        for (uint32_t k = 0; k < list.count(i); ++k) {
          ASSERT_GE(list.begin(i)[k].index, 0);
          ASSERT_LT(list.begin(i)[k].index, int32_t(src))
              << "filter " << filter << " source " << src;
        }
    }
  }
  // The same extreme through the whole resampler: one pixel has to feed every contributor in both
  // directions.
  auto dot = GreyLevels24(1, 1, [](uint32_t, uint32_t) { return 90; });
  auto out = Resample(*dot, 5, 4, kFilterLanczos3);
  ASSERT_TRUE(out);
  EXPECT_EQ(5u, out->width());
}

// The mirror repeats the end pixel, so indexes run with a period of 2n and the second half
// backwards. For n = 3, j = -7 is 5 modulo 6 and gives 6 - 1 - 5 = 0, while j = 9 is 3 and gives
// 2. With n = 1 each index folds to 0.
TEST(Resample, MirrorRule) {
  const struct {
    int64_t j;
    uint32_t n;
    int32_t expected;
  } cases[] = {{-1, 5, 0}, {-2, 5, 1}, {5, 5, 4},  {6, 5, 3}, {-2, 1, 0}, {3, 1, 0},
               {-3, 2, 1}, {4, 2, 0},  {-7, 3, 0}, {9, 3, 2}, {0, 3, 0},  {2, 3, 2}};
  for (const auto& c : cases)
    EXPECT_EQ(c.expected, MirrorIndex(c.j, c.n)) << "j " << c.j << " size " << c.n;
}

// When the weights sum to 65536, a flat level of 200 adds up to 200 * 65536, and rounding and
// shifting by 16 gives 200 again after each pass. A list whose sum drifts, or a pass that rounds
// differently, shows up as a level that is off by one.
TEST(Resample, EveryKernelKeepsFlatFieldsExact) {
  const uint8_t levels[] = {0, 1, 77, 126, 128, 200, 254, 255};
  // From 9 x 7 these cover a fractional and a fourfold enlargement, reductions, the unchanged
  // size, and unequal factors in the two directions.
  const struct { uint32_t w, h; } sizes[] = {{20, 15}, {36, 28}, {4, 3}, {7, 2}, {9, 7}, {13, 29}};
  for (uint8_t level : levels) {
    auto flat = GreyLevels24(9, 7, [&](uint32_t, uint32_t) { return level; });
    auto grey = GreyPalette8(9, 7);
    // The palette is a grey ramp, so an index equals its grey level, and filling the indexes gives
    // the same flat picture at one byte per pixel.
    std::memset(grey->pixels(), level, grey->pixelBytes());
    for (int filter = 0; filter < kFilterCount; ++filter)
      for (const auto& size : sizes)
        for (const Dib* src : {flat.get(), grey.get()}) {
          auto out = Resample(*src, size.w, size.h, filter);
          ASSERT_TRUE(out) << "filter " << filter;
          // Counts pixel bytes only: a bitmap row is padded to a multiple of four bytes, and the
          // padding need not hold the level.
          const uint32_t bytes = out->width() * (out->bitCount() / 8);
          for (uint32_t y = 0; y < out->height(); ++y)
            for (uint32_t i = 0; i < bytes; ++i)
              ASSERT_EQ(level, out->row(y)[i])
                  << "filter " << filter << " level " << int(level) << " to " << size.w << " x "
                  << size.h << " at byte " << i << " of row " << y << ", " << out->bitCount()
                  << " bits";
        }
  }
  auto flat = GreyLevels24(9, 7, [](uint32_t, uint32_t) { return 128; });
  // Filter numbers just outside the valid range on either side must give a null result and not
  // index past the kernel table.
  EXPECT_FALSE(Resample(*flat, 20, 15, 7));
  EXPECT_FALSE(Resample(*flat, 20, 15, -1));
}

// Weights are fixed point with 65536 standing for 1. Rounding each weight by itself can miss that
// total by a few units, so the exact sum is a rule the list builder has to keep; the flat-field
// test rests on it.
TEST(Resample, EveryListSumsToOne) {
  // Fourfold enlargement and reduction, very short axes, and 1000 to 999, where the output centres
  // shift slightly against the source pixels from one position to the next.
  const uint32_t sizes[][2] = {{578, 2312}, {430, 1720}, {1720, 430}, {13, 5},
                               {5, 13},     {1, 9},      {3, 1},      {1000, 999}};
  for (int filter = 0; filter < kFilterCount; ++filter)
    for (const auto& s : sizes) {
      ContributorList list;
      ASSERT_TRUE(list.Build(*GetFilterKernel(filter), s[0], s[1]));
      // There is one contributor list for each output position.
      ASSERT_EQ(s[1], list.size());
      for (uint32_t i = 0; i < list.size(); ++i) {
        int64_t sum = 0;
        for (uint32_t k = 0; k < list.count(i); ++k) sum += list.begin(i)[k].weight;
        ASSERT_EQ(65536, sum) << "filter " << filter << " " << s[0] << " -> " << s[1] << " at "
                              << i;
      }
    }
}

TEST(Resample, CentresLineUpWithTheSource) {
  // An odd-sized enlargement by an odd factor puts an output centre on every
  // source centre; a symmetric picture stays symmetric.
  auto src = GreyLevels24(9, 5, [](uint32_t x, uint32_t y) {
    // Distances from the middle pixel (4, 2). The coordinates are unsigned, so the smaller is
    // always taken from the larger to avoid wrapping round.
    const uint32_t dx = x < 4 ? 4 - x : x - 4, dy = y < 2 ? 2 - y : y - 2;
    return 40 + 20 * dx + 7 * dy;
  });
  for (int filter = 0; filter < kFilterCount; ++filter) {
    auto out = Resample(*src, 27, 15, filter);
    ASSERT_TRUE(out);
    // Comparing with the point opposite through the centre catches a centre formula that is off by
    // a fraction of a pixel, as it would shift the whole picture to one side.
    for (uint32_t y = 0; y < 15; ++y) {
      for (uint32_t x = 0; x < 27; ++x)
        ASSERT_EQ(Blue(*out, x, y), Blue(*out, 26 - x, 14 - y))
            << "filter " << filter << " at " << x << "," << y;
    }
    // The interpolating kernels give back the source pixel under an output centre.
    if (filter != kFilterBSpline && filter != kFilterBell && filter != kFilterMitchell) {
      // With a factor of 3, output pixel 3k + 1 lies on source pixel k: (10 + 0.5) / 3 = 3.5 is
      // the centre of column 3, and (4 + 0.5) / 3 = 1.5 that of row 1. An interpolating kernel is
      // zero at whole distances from its centre, so only this pixel counts and the value is 40 +
      // 20 + 7 = 67. The three kernels left out blend in the neighbours even here.
      EXPECT_EQ(Blue(*src, 3, 1), Blue(*out, 10, 4)) << "filter " << filter;
    }
  }
}

TEST(Resample, GreyPaletteGivesGreyRampColourPaletteGives24) {
  auto grey = GreyPalette8(6, 5);
  // One enlargement and one reduction, through both entry points, since both must choose the same
  // output depth.
  std::unique_ptr<Dib> outs[] = {Resample(*grey, 12, 10, kFilterLanczos3), Resize(*grey, 3, 2, 0)};
  for (const auto& out : outs) {
    ASSERT_TRUE(out);
    EXPECT_EQ(8u, out->bitCount());
    EXPECT_EQ(200, out->colours()[200].red);
    EXPECT_TRUE(out->IsGreyPalette());
  }
  // Entry 5 was 5, 5, 5. One differing channel is enough to make this a colour palette, where
  // averaging indexes would no longer average colours, so the result has to be 24-bit.
  grey->colours()[5].red = 1;
  EXPECT_EQ(24u, Resample(*grey, 12, 10, kFilterLanczos3)->bitCount());
  EXPECT_EQ(24u, Resize(*grey, 3, 2, 0)->bitCount());
}

// Recomputes each output byte from the contributor lists with plain loops. The reference filters
// columns first and rounds to a byte before filtering rows; the comparison is exact, so the
// resampler must keep that order and that intermediate rounding.
TEST(Resample, MatchesASeparableReference) {
  auto src = GreyLevels24(13, 9, [](uint32_t x, uint32_t y) { return (x * 57 + y * 91) % 256; });
  // Pixel 6 of row 4 is 194 in blue and red but 7 in green, so a loop that mixes up channels no
  // longer passes on grey data.
  src->row(4)[3 * 6 + 1] = 7;  // one channel differs
  // Two rows: every output row's steps reach past both ends; a grey palette
  // takes the one-channel loops.
  auto flat = GreyLevels24(13, 2, [](uint32_t x, uint32_t y) { return (x * 73 + y * 151) % 256; });
  auto grey = GreyPalette8(13, 9);
  // Rounds a 16-bit fixed-point sum to nearest and limits it to a byte. A sum of 98304, which is
  // 1.5, becomes 2; -70000 shifts down to -1 and becomes 0; 256 * 65536 becomes 255. Kernels with
  // negative weights do produce sums outside the byte range.
  auto clamp = [](int64_t s) {
    int64_t v = (s + 32768) >> 16;
    return v < 0 ? 0 : v > 255 ? 255 : int(v);
  };
  // Enlargements, reductions, one of each at once, an unchanged 13 x 9 and a collapse to a single
  // pixel.
  const struct {
    int filter;
    uint32_t w, h;
  } cases[] = {{kFilterLanczos3, 40, 31}, {kFilterLanczos3, 16, 11}, {kFilterLanczos3, 3, 2},
               {kFilterMitchell, 5, 4},   {kFilterBox, 6, 20},       {kFilterBSpline, 29, 3},
               {kFilterTriangle, 13, 9},  {kFilterCubic, 1, 1},      {kFilterBell, 27, 50}};
  for (const Dib* source : {src.get(), flat.get(), grey.get()}) {
    const uint32_t sw = source->width(), sh = source->height();
    const int channels = source->bitCount() == 8 ? 1 : 3;
    for (const auto& t : cases) {
      auto out = Resample(*source, t.w, t.h, t.filter);
      ASSERT_TRUE(out);
      ASSERT_EQ(uint32_t(8 * channels), out->bitCount());
      // With a callback the first pass runs whole before the second: the same bytes.
      auto any = [](void*, int, int) { return 1; };
      auto reported = Resample(*source, t.w, t.h, t.filter, any, nullptr);
      ASSERT_TRUE(reported);
      EXPECT_EQ(0, memcmp(out->pixels(), reported->pixels(), out->pixelBytes()));
      ContributorList cols, rows;
      cols.Build(*GetFilterKernel(t.filter), sw, t.w);
      rows.Build(*GetFilterKernel(t.filter), sh, t.h);
      for (int c = 0; c < channels; ++c) {
        // The intermediate picture has the output's width and the source's height, which is why it
        // is indexed by y * t.w + x.
        std::vector<int> inter(t.w * sh);
        for (uint32_t y = 0; y < sh; ++y)
          for (uint32_t x = 0; x < t.w; ++x) {
            int64_t s = 0;
            for (uint32_t k = 0; k < cols.count(x); ++k)
              s += int64_t(source->row(y)[channels * cols.begin(x)[k].index + c]) *
                   cols.begin(x)[k].weight;
            // Clamping here matters as much as at the end: an overshoot carried unclamped into the
            // second pass would give different bytes.
            inter[y * t.w + x] = clamp(s);
          }
        for (uint32_t y = 0; y < t.h; ++y)
          for (uint32_t x = 0; x < t.w; ++x) {
            int64_t s = 0;
            for (uint32_t k = 0; k < rows.count(y); ++k)
              s += int64_t(inter[rows.begin(y)[k].index * t.w + x]) * rows.begin(y)[k].weight;
            ASSERT_EQ(clamp(s), out->row(y)[channels * x + c])
                << sw << " x " << sh << ", filter " << t.filter << " x " << x << " y " << y
                << " channel " << c;
          }
      }
    }
  }
}

TEST(Resample, CancelAtFirstCallFails) {
  auto src = OneRow();
  int calls = 0;
  auto cancel = [](void* ctx, int, int total) {
    ++*static_cast<int*>(ctx);
    // Returns 0, which cancels, only for a total of 100. Any other total would let the work
    // continue and call again, so the single call counted below also proves the total.
    return total != 100 ? 1 : 0;
  };
  EXPECT_FALSE(Resample(*src, 20, 3, 1, cancel, &calls));
  EXPECT_EQ(1, calls);

  std::vector<int> seen;
  auto record = [](void* ctx, int done, int total) {
    static_cast<std::vector<int>*>(ctx)->push_back(done);
    // Here a total other than 100 cancels, so success means that each report carried 100.
    return total == 100 ? 1 : 0;
  };
  EXPECT_TRUE(Resample(*src, 20, 3, 1, record, &seen));
  ASSERT_FALSE(seen.empty());
  // Progress starts at 0 and rises strictly, so a value is never reported twice.
  EXPECT_EQ(0, seen.front());
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i - 1], seen[i]);
}

// The source is top-down and 5-5-5 coded. The two bytes of a pixel form the word 0x405F: blue 31
// in the low five bits, green 2 above it, red 16 on top.
TEST(Resample, KeepsNegativeHeightAndReads555) {
  auto src = Dib::Create(2, -2, 16);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 2; ++x) {
      src->row(y)[2 * x] = 0x1F | (0x02 << 5);  // blue 31, green 2 (low bits)
      src->row(y)[2 * x + 1] = (0x10 << 2);     // red 16, green high bits 0
    }
  auto out = Resample(*src, 4, 4, kFilterBox);
  ASSERT_TRUE(out);
  // A negative height marks a top-down bitmap; losing the sign would turn the picture upside down.
  EXPECT_EQ(-4, out->header()->biHeight);
  // Five-bit channels are widened by a plain shift of 3: 31 becomes 0xF8 and not 0xFF, 2 becomes
  // 0x10 and 16 becomes 0x80. Bytes 3 to 5 are the second pixel, in blue, green, red order.
  EXPECT_EQ(0xF8, out->row(1)[3]);
  EXPECT_EQ(0x10, out->row(1)[4]);
  EXPECT_EQ(0x80, out->row(1)[5]);
}

// Going from 100 x 50 to 80 x 60 narrows the picture but makes it taller. One growing direction is
// enough for these methods to give exactly the cubic result.
TEST(Resize, EnlargingInOneDirectionUsesTheCubicFilter) {
  auto src = GreyLevels24(100, 50, [](uint32_t x, uint32_t y) { return (x * 3 + y * 5) % 256; });
  for (int method : {0, 1, 3}) {
    auto viaResize = Resize(*src, 80, 60, method);
    auto cubic = Resample(*src, 80, 60, kFilterCubic);
    ASSERT_TRUE(viaResize && cubic);
    ASSERT_EQ(cubic->pixelBytes(), viaResize->pixelBytes());
    EXPECT_EQ(0, memcmp(cubic->pixels(), viaResize->pixels(), cubic->pixelBytes()))
        << "method " << method;
  }
  // A method number outside the known ones gives null when both directions shrink.
  EXPECT_FALSE(Resize(*src, 50, 25, 4));
}

TEST(Resample, Sse2LoopsGiveThePortableBytes) {
#if defined(__i386__) || defined(__x86_64__)
  // On x86 the SSE2 loops must really be the ones in use, or comparing them would say nothing
  // about the normal path.
  EXPECT_TRUE(FilterLoopsUseSse2());
#endif
  // Extremes next to each other drive the Lanczos and Mitchell sums past both
  // ends of 0..255, so the clamps are compared too.
  uint32_t seed = 2024;
  // A fixed seed gives the same bytes on each run, so a failure can be repeated. The top byte is
  // used because the low bits of such a generator repeat after short cycles.
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return uint8_t(seed >> 24);
  };
  // Sources of one or two pixels mirror many times over; odd widths leave
  // the two-pixel step a last pixel; 320 -> 400 is a preview's enlargement.
  for (uint32_t srcW : {1u, 2u, 5u, 61u, 320u}) {
    // Exactly the row: a read past its end shows under AddressSanitizer.
    std::vector<uint8_t> row(srcW * 3);
    // Of every four pixels the first two hold 0 or 255 in each channel and the other two arbitrary
    // bytes.
    for (uint32_t i = 0; i < srcW * 3; ++i)
      row[i] = (i / 3) % 4 < 2 ? (next() & 1 ? 255 : 0) : next();
    for (int filter = 0; filter < kFilterCount; ++filter)
      for (uint32_t dstW : {1u, 2u, 7u, 60u, 61u, 150u, 244u, 400u}) {
        ContributorList columns;
        ASSERT_TRUE(columns.Build(*GetFilterKernel(filter), srcW, dstW));
        ASSERT_NE(0u, columns.steps());
        std::vector<uint8_t> portable(dstW * 3), sse2(dstW * 3);
        std::vector<int16_t> scratch;
        FilterRowBgrPortable(row.data(), columns, portable.data());
        // A pair step covers two neighbouring pixels and may begin at -1 or end at srcW. The row
        // holds neither, so the SSE2 loop is told the width and must not read them from it.
        FilterRowBgrSse2(row.data(), srcW, columns, scratch, sse2.data());
        ASSERT_EQ(portable, sse2) << "row pass, filter " << filter << ", " << srcW << " to "
                                  << dstW;
      }
  }
  // Whole 16-byte blocks, tails of every length class, a 400-pixel row.
  for (size_t bytes : {size_t(1), size_t(7), size_t(15), size_t(16), size_t(17), size_t(16 * 9 + 7),
                       size_t(1200)}) {
    // Forty rows, the source height each list below is built for.
    std::vector<std::vector<uint8_t>> rows(40, std::vector<uint8_t>(bytes));
    for (auto& r : rows)
      for (size_t i = 0; i < bytes; ++i) r[i] = (i % 5) < 2 ? (next() & 1 ? 255 : 0) : next();
    for (int filter = 0; filter < kFilterCount; ++filter)
      for (uint32_t dstH : {1u, 3u, 17u, 40u, 97u}) {
        ContributorList list;
        ASSERT_TRUE(list.Build(*GetFilterKernel(filter), 40, dstH));
        ASSERT_NE(0u, list.steps());
        const std::vector<uint8_t> zeros(bytes, 0);
        for (uint32_t y = 0; y < dstH; ++y) {
          std::vector<const uint8_t*> sources;
          std::vector<int32_t> weights;
          for (uint32_t k = 0; k < list.count(y); ++k) {
            sources.push_back(rows[list.begin(y)[k].index].data());
            weights.push_back(list.begin(y)[k].weight);
          }
          // Each step's two rows, interleaved by both loops (compared too);
          // the rows before the first and after the last are zeros.
          const auto row = [&](int32_t r) {
            return r < 0 || r >= 40 ? zeros.data() : rows[size_t(r)].data();
          };
          // A pair needs 2 * bytes lanes, rounded up to a multiple of 8 so that each one starts on
          // a 16-byte boundary: 7 bytes need 14 lanes and take 16. The last 8 lanes leave room to
          // move the first pair up to such a boundary.
          std::vector<int16_t> lanes(list.steps() * (2 * bytes + 8) + 8), check(2 * bytes);
          std::vector<const int16_t*> pairs;
          for (uint32_t k = 0; k < list.steps(); ++k) {
            const int32_t start = list.pairStarts(y)[k];
            int16_t* pair = AlignedLanes(lanes.data()) + k * ((2 * bytes + 7) / 8 * 8);
            InterleaveRowsSse2(row(start), row(start + 1), bytes, pair);
            InterleaveRowsPortable(row(start), row(start + 1), bytes, check.data());
            // Compares the 2 * bytes lanes in use and not the rounding lanes after them.
            ASSERT_TRUE(std::equal(check.begin(), check.end(), pair)) << bytes << " bytes";
            pairs.push_back(pair);
          }
          std::vector<int32_t> scratch(bytes);
          std::vector<uint8_t> portable(bytes), sse2(bytes);
          // The portable loop takes one row and weight per contributor, the SSE2 loop one
          // interleaved pair per step; both must end in the same rounded and clamped bytes.
          FilterColumnsPortable(sources.data(), weights.data(), uint32_t(weights.size()), bytes,
                                scratch.data(), portable.data());
          FilterColumnsSse2(pairs.data(), list.pairWeights(y), list.steps(), bytes, sse2.data());
          ASSERT_EQ(portable, sse2) << "column pass, filter " << filter << " to " << dstH << " row "
                                    << y << ", " << bytes << " bytes";
        }
      }
  }
}

// Both SSE2 loops take a list in its pair steps: at every position the
// steps' weights, added up per source pixel, must be the contributors',
// and the steps start inside the axis or on the pixel before it.
TEST(Resample, PairStepsAddUpToTheContributors) {
  for (uint32_t src : {1u, 2u, 3u, 40u, 320u})
    for (uint32_t dst : {1u, 5u, 13u, 300u, 400u})
      for (int filter = 0; filter < kFilterCount; ++filter) {
        ContributorList list;
        ASSERT_TRUE(list.Build(*GetFilterKernel(filter), src, dst));
        ASSERT_NE(0u, list.steps());
        for (uint32_t i = 0; i < dst; ++i) {
          // Slot 0 stands for pixel -1 and slot src + 1 for the pixel after the last, the two
          // places a step may touch outside the axis.
          std::vector<int64_t> expected(src + 2, 0), got(src + 2, 0);  // from pixel -1
          for (uint32_t k = 0; k < list.count(i); ++k)
            expected[size_t(list.begin(i)[k].index + 1)] += list.begin(i)[k].weight;
          for (uint32_t k = 0; k < list.steps(); ++k) {
            const int32_t start = list.pairStarts(i)[k];
            ASSERT_TRUE(start >= -1 && start < int32_t(src))
                << "filter " << filter << " " << src << " to " << dst << " at " << i;
            // Each step has eight 16-bit lanes, its two weights repeated four times. A lane holds
            // at most 32767, so a pixel with the full weight of 65536 needs at least three steps,
            // which is why the weights are added up per pixel and not compared one to one.
            const int16_t* w = list.pairWeights(i) + 8 * k;
            for (int lane = 2; lane < 8; ++lane) ASSERT_EQ(w[lane % 2], w[lane]);
            got[size_t(start + 1)] += w[0];
            got[size_t(start + 2)] += w[1];
          }
          // A step that starts on the last pixel has its second half beyond the axis, where the
          // weight must be zero.
          ASSERT_EQ(0, got[src + 1]) << "filter " << filter << " " << src << " to " << dst;
          EXPECT_EQ(expected, got)
              << "filter " << filter << " " << src << " to " << dst << " at " << i;
        }
      }
}

// More kernels and sizes than the cache holds, asked for twice over: every
// list handed out is the one a fresh build makes for that kernel and sizes.
TEST(Resample, SharedListsAreThoseOfTheirOwnKernelAndSizes) {
  struct Ask {
    int filter;
    uint32_t src, dst;
  };
  // Neighbouring requests differ in as little as the kernel, the direction or one output pixel, so
  // a lookup that leaves out any part of the key hands back the wrong list.
  const Ask asks[] = {{kFilterLanczos3, 320, 400},
                      {1, 320, 400},
                      {kFilterLanczos3, 400, 320},
                      {kFilterLanczos3, 240, 300},
                      {2, 240, 300},
                      {kFilterLanczos3, 320, 401},
                      {0, 5, 9},
                      {6, 9, 5},
                      {kFilterLanczos3, 7, 7},
                      {3, 100, 37},
                      {4, 37, 100}};
  // By the second round some lists have been pushed out and must be built again, while others may
  // come straight from the cache.
  for (int round = 0; round < 2; ++round) {
    for (const Ask& a : asks) {
      const FilterKernel& kernel = *GetFilterKernel(a.filter);
      auto shared = SharedContributorList(kernel, a.src, a.dst);
      ASSERT_TRUE(shared);
      ContributorList fresh;
      ASSERT_TRUE(fresh.Build(kernel, a.src, a.dst));
      ASSERT_EQ(fresh.size(), shared->size());
      for (uint32_t i = 0; i < fresh.size(); ++i) {
        ASSERT_EQ(fresh.count(i), shared->count(i)) << "filter " << a.filter << " at " << i;
        for (uint32_t k = 0; k < fresh.count(i); ++k) {
          EXPECT_EQ(fresh.begin(i)[k].index, shared->begin(i)[k].index);
          EXPECT_EQ(fresh.begin(i)[k].weight, shared->begin(i)[k].weight)
              << "filter " << a.filter << " " << a.src << " to " << a.dst << " at " << i;
        }
      }
    }
  }
}
