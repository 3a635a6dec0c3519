/*
 * Checks Resize on small generated pictures whose results can be worked out by hand. Methods 0 and
 * 1 average areas with integer weights in units of 1/4096, method 1 also sharpening the averaged
 * result, while method 3 picks single source pixels. The averaging tests concentrate on weights
 * that do not add up exactly, since there the code must neither read past the source nor darken
 * the output. The last groups cover palettes, progress reports and cancelling.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imagelib/MulDiv.h"
#include "imagelib/Resize.h"
#include "tests/imagelib/TestDibs.h"

TEST(AreaReduce, SevenToThreeReusesTheLastPixel) {
  // wx = MulDiv(3, 4096, 7) = 1755; seven pixels give 12285 of the 12288 needed.
  ASSERT_EQ(1755, KMulDiv(3, 4096, 7));
  auto src = GreyLevels24(7, 1, [](uint32_t x, uint32_t) { return 10 * (x + 1); });
  auto out = Resize(*src, 3, 1, 0);
  ASSERT_TRUE(out);
  // Each output pixel collects a weight of 4096. The first takes 1755 × 10 + 1755 × 20 + 586 × 30
  // = 70230, and 70230 / 4096 gives 17. The third has just 4093 left from the source, so the
  // missing 3 are filled with the last pixel, 70: 257510 / 4096 is 62.9, rounded to 63.
  const uint8_t expected[] = {17, 40, 63};
  for (uint32_t x = 0; x < 3; ++x) EXPECT_EQ(expected[x], Blue(*out, x, 0)) << "pixel " << x;
}

TEST(AreaReduce, RoundingHalfAppliesToFirstRowAndColumn) {
  // Each output pixel averages two columns of 0 and 201, that is 100.5, which must round up to 101
  // everywhere. A rounding half left out in the first row or column would give 100 there.
  auto src = GreyLevels24(4, 4, [](uint32_t x, uint32_t) { return x % 2 ? 201 : 0; });
  auto out = Resize(*src, 2, 2, 0);
  ASSERT_TRUE(out);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 2; ++x) EXPECT_EQ(101, Blue(*out, x, y)) << x << "," << y;
}

TEST(AreaReduce, RowsRunOutAndTheLastRowIsReused) {
  // 7 rows into 3: like the columns above, the last row completes the third.
  auto src = GreyLevels24(1, 7, [](uint32_t, uint32_t y) { return 10 * (y + 1); });
  auto out = Resize(*src, 1, 3, 0);
  ASSERT_TRUE(out);
  const uint8_t expected[] = {17, 40, 63};
  for (uint32_t y = 0; y < 3; ++y) EXPECT_EQ(expected[y], Blue(*out, 0, y)) << "row " << y;
}

TEST(AreaReduce, SharpeningLeavesTheBorder) {
  auto src = GreyLevels24(400, 400, [](uint32_t x, uint32_t y) {
    // An irregular pattern with steps, so that sharpening has edges to change and both clamps can
    // come into play.
    return (x * 7 + y * 13 + ((x / 9) ^ (y / 5)) * 41) % 256;
  });
  auto plain = Resize(*src, 100, 100, 0);
  auto sharp = Resize(*src, 100, 100, 1);
  ASSERT_TRUE(plain && sharp);
  int differing = 0;
  for (uint32_t y = 0; y < 100; ++y)
    for (uint32_t x = 0; x < 100; ++x)
      for (int c = 0; c < 3; ++c) {
        const uint8_t got = sharp->row(y)[3 * x + c];
        if (y == 0 || y == 99 || x == 0 || x == 99) {
          // Pixels at the edge lack some of their eight neighbours, so they must equal the
          // unsharpened result.
          ASSERT_EQ(plain->row(y)[3 * x + c], got) << "border " << x << "," << y;
          continue;
        }
        // Neighbours are taken from the unsharpened picture: a sharpener that read back its own
        // output would give other values.
        auto p = [&](int dx, int dy) { return int(plain->row(y + dy)[3 * (x + dx) + c]); };
        // The weights add up to 28 - 4 × 2 - 4 × 1 = 16, so a flat area keeps its level after the
        // shift by 4. 4080 is 255 × 16, the upper clamp. Adding 7 instead of 8 rounds an exact
        // half down: s = 8 gives 0, s = 9 gives 1.
        int s = 28 * p(0, 0) - 2 * (p(-1, 0) + p(1, 0) + p(0, -1) + p(0, 1)) -
                (p(-1, -1) + p(1, -1) + p(-1, 1) + p(1, 1));
        int expected = s < 0 ? 0 : s > 4080 ? 255 : (s + 7) >> 4;
        ASSERT_EQ(expected, got) << "inner " << x << "," << y;
        differing += expected != p(0, 0);
      }
  // Guards against a pattern so smooth that the comparison would also pass without any sharpening.
  EXPECT_GT(differing, 1000);
}

TEST(AreaReduce, TinyOutputsPassTheSharpenerUnchanged) {
  auto src = GreyLevels24(40, 40, [](uint32_t x, uint32_t y) { return (x * y) % 256; });
  // With a width or height of 2 or less each pixel lies on the border, so both methods must agree
  // byte for byte.
  for (auto size : {std::pair<uint32_t, uint32_t>{2, 10}, {10, 2}, {1, 1}}) {
    auto plain = Resize(*src, size.first, size.second, 0);
    auto sharp = Resize(*src, size.first, size.second, 1);
    ASSERT_TRUE(plain && sharp);
    EXPECT_EQ(0, memcmp(plain->pixels(), sharp->pixels(), plain->pixelBytes()));
  }
}

TEST(AreaReduce, ExtremeRatioStillCompletes) {
  auto src = GreyLevels24(9000, 1, [](uint32_t, uint32_t) { return 77; });
  auto out = Resize(*src, 1, 1, 0);  // MulDiv gives a weight of 0 here
  ASSERT_TRUE(out);
  // 4096 / 9000 is below one half and rounds to 0. A loop that waits for the weights to reach 4096
  // would never get there, so the result has to come from the reused last pixel.
  EXPECT_EQ(77, Blue(*out, 0, 0));
}

TEST(PointSample, KeepsColumnsAndTakesRowsByMulDiv) {
  auto src = GreyLevels24(5, 7, [](uint32_t x, uint32_t y) { return 10 * y + x; });
  auto out = Resize(*src, 5, 3, 3);
  ASSERT_TRUE(out);
  // 7 / 3 = 2.33 rounds to 2 and 14 / 3 = 4.67 rounds to 5. Plain integer division would take row
  // 4 for the last one.
  const uint32_t rows[] = {0, 2, 5};  // MulDiv(y, 7, 3)
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 5; ++x) EXPECT_EQ(10 * rows[y] + x, Blue(*out, x, y));
}

TEST(PointSample, PaletteDepthsKeepTheirTable) {
  DibColour two[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  auto mono = Dib::Create(8, 1, 1, 2, two);
  // Columns 2, 5 and 7 hold 1, 0 and 1. Packed from the top bit down with the rest zero, they make
  // 1010 0000, the 0xA0 expected below.
  mono->row(0)[0] = 0x21;  // 0 0 1 0 0 0 0 1
  auto out = Resize(*mono, 3, 1, 3);
  ASSERT_TRUE(out);
  EXPECT_EQ(1u, out->bitCount());
  EXPECT_EQ(255, out->colours()[1].red);
  // Pixel j takes source pixel ceil((j + 1) × 8 / 3) − 1, that is 2, 5 and 7.
  EXPECT_EQ(0xA0, out->row(0)[0]);

  auto nibbles = Dib::Create(4, 1, 4, 16);
  nibbles->row(0)[0] = 0x12;
  nibbles->row(0)[1] = 0x34;
  // The 4-bit path chooses otherwise than the 1-bit one: from the pixels 1, 2, 3, 4 it takes
  // columns 0 and 2, giving 0x13, where the rule above would give 0x24.
  auto half = Resize(*nibbles, 2, 1, 3);
  ASSERT_TRUE(half);
  EXPECT_EQ(0x13, half->row(0)[0]);
}

TEST(Resize, ProgressCountsRowsAndCancels) {
  auto src = GreyLevels24(30, 20, [](uint32_t x, uint32_t y) { return x + y; });
  struct Seen {
    int calls = 0, lastDone = -1, total = 0, cancelAt = 0;
  };
  // Captures nothing, so that it converts to a plain function pointer; its state comes in through
  // ctx. Returning 0 asks Resize to stop.
  auto callback = [](void* ctx, int done, int total) {
    Seen* s = static_cast<Seen*>(ctx);
    ++s->calls;
    s->lastDone = done;
    s->total = total;
    return s->calls == s->cancelAt ? 0 : 1;
  };
  for (int method : {0, 1, 3}) {
    Seen all;
    ASSERT_TRUE(Resize(*src, 10, 5, method, callback, &all)) << "method " << method;
    EXPECT_EQ(20, all.total) << "method " << method;
    // Point sampling reports once per output row, 0 to 4, although the total is still the 20
    // source rows. The averaging methods end on a report with done equal to total.
    if (method == 3) {
      EXPECT_EQ(5, all.calls);
      EXPECT_EQ(4, all.lastDone);
    } else {
      EXPECT_EQ(20, all.lastDone) << "method " << method;
    }
    Seen cancel;
    // Cancelling at the first report must give no picture and no further call.
    cancel.cancelAt = 1;
    EXPECT_FALSE(Resize(*src, 10, 5, method, callback, &cancel)) << "method " << method;
    EXPECT_EQ(1, cancel.calls) << "method " << method;
  }
}

// In a flat picture any weight lost or counted twice shows as a level that is off. The sizes
// include ratios near 1, such as 64 to 63, and one whose horizontal weight rounds to 0.
TEST(AreaReduce, FlatFieldsStayExact) {
  const uint8_t levels[] = {0, 1, 77, 128, 200, 254, 255};
  const struct {
    uint32_t sw, sh, w, h;
  } sizes[] = {{9, 7, 4, 3},       {578, 430, 289, 215}, {300, 200, 7, 5},
               {101, 103, 100, 3}, {64, 64, 63, 64},     {9000, 2, 1, 1}};
  for (uint8_t level : levels)
    for (const auto& s : sizes) {
      auto flat = GreyLevels24(s.sw, s.sh, [&](uint32_t, uint32_t) { return level; });
      auto grey = GreyPalette8(s.sw, s.sh);
      std::memset(grey->pixels(), level, grey->pixelBytes());
      for (int method : {0, 1})
        for (const Dib* src : {flat.get(), grey.get()}) {
          auto out = Resize(*src, s.w, s.h, method);
          ASSERT_TRUE(out);
          // Counts just the bytes that hold pixels; the padding that fills a row up to four bytes
          // is not compared.
          const uint32_t bytes = out->width() * (out->bitCount() / 8);
          for (uint32_t y = 0; y < out->height(); ++y)
            for (uint32_t i = 0; i < bytes; ++i)
              ASSERT_EQ(level, out->row(y)[i])
                  << "level " << int(level) << " method " << method << " " << s.sw << " x " << s.sh
                  << " -> " << s.w << " x " << s.h << ", " << out->bitCount() << " bits, byte " << i
                  << " row " << y;
        }
    }
}
