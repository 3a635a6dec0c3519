/*
 * Checks the reduction of pictures to an 8-bit palette or to 16-bit 5-5-5 pixels. Methods 0 to 2
 * are tested against a fixed colour cube whose levels CubeQuantizer derives from the wanted count,
 * and method 3 against a palette drawn from the picture's own colours. Exact tests use pictures
 * whose table or index can be calculated, while the dithered gradient is judged by its mean error.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "imagelib/ColourReducer.h"
#include "imagelib/CubeQuantizer.h"
#include "tests/imagelib/TestDibs.h"

namespace {
// Blue rises with x, green with y and red, up to about half range, with both. Width and height
// must be at least 2, because the code divides by w - 1 and h - 1.
std::unique_ptr<Dib> Colourful(uint32_t w, uint32_t h) {
  auto dib = Dib::Create(int32_t(w), int32_t(h), 24);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      dib->row(y)[3 * x] = uint8_t(x * 255 / (w - 1));
      dib->row(y)[3 * x + 1] = uint8_t(y * 255 / (h - 1));
      dib->row(y)[3 * x + 2] = uint8_t((x + y) * 127 / (w + h));
    }
  return dib;
}

// Mean absolute difference per channel between the source and the mapped result.
double MeanError(const Dib& src, const Dib& out) {
  double total = 0;
  for (uint32_t y = 0; y < src.height(); ++y)
    for (uint32_t x = 0; x < src.width(); ++x) {
      // Reads one index byte per pixel, so out must be an 8-bit Dib, while src must be 24-bit in
      // blue, green, red order.
      const DibColour& c = out.colours()[out.row(y)[x]];
      const uint8_t* p = src.row(y) + 3 * x;
      total += std::abs(p[0] - c.blue) + std::abs(p[1] - c.green) + std::abs(p[2] - c.red);
    }
  return total / (3.0 * src.width() * src.height());
}
}  // namespace

TEST(CubeQuantizer, LevelsForWantedColours) {
  // The product of the three levels never exceeds the wanted count: 5 × 8 × 6 = 240, 6 × 6 × 6 =
  // 216 for 236, and 6 × 7 × 6 = 252 for 256. Two levels per channel are the least, which needs 8
  // colours, so 7 is refused.
  const struct {
    uint32_t wanted, blue, green, red;
  } cases[] = {{240, 5, 8, 6}, {236, 6, 6, 6}, {256, 6, 7, 6},
               {8, 2, 2, 2},   {12, 2, 3, 2},  {18, 2, 3, 3}};
  for (const auto& c : cases) {
    CubeQuantizer q;
    ASSERT_TRUE(q.Init(c.wanted, 4));
    EXPECT_EQ(c.blue, q.levels(0)) << c.wanted;
    EXPECT_EQ(c.green, q.levels(1)) << c.wanted;
    EXPECT_EQ(c.red, q.levels(2)) << c.wanted;
  }
  CubeQuantizer tooFew;
  EXPECT_FALSE(tooFew.Init(7, 4));
}

TEST(ReduceColours, WhiteWithOrderedDitherIsTheLastOf240) {
  auto white = GreyLevels24(19, 11, [](uint32_t, uint32_t) { return 255; });
  auto out = ReduceColours(*white, 1, 8, 240);
  ASSERT_TRUE(out);
  EXPECT_EQ(240u, out->header()->biClrUsed);
  EXPECT_EQ(240u, out->header()->biClrImportant);
  // White is the top level in all three channels and so the last cube entry, 5 × 8 × 6 - 1 = 239.
  // The dither offset must not push it to a lower level, nor past the end of the table.
  for (uint32_t y = 0; y < 11; ++y)
    for (uint32_t x = 0; x < 19; ++x) ASSERT_EQ(239, out->row(y)[x]) << x << "," << y;
  const DibColour last = out->colours()[239];
  EXPECT_EQ(255, last.blue);
  EXPECT_EQ(255, last.green);
  EXPECT_EQ(255, last.red);
}

TEST(ReduceColours, Cube256Gives252AndFourZeroEntries) {
  auto out = ReduceColours(*Colourful(16, 16), 0, 8, 256);
  ASSERT_TRUE(out);
  EXPECT_EQ(256u, out->colourCount());
  // The cube fills 6 × 7 × 6 = 252 entries. The remaining four stay black, and no pixel may point
  // to them, though the table is still 256 long.
  for (int i = 252; i < 256; ++i) {
    const DibColour& c = out->colours()[i];
    EXPECT_EQ(0, c.blue | c.green | c.red | c.reserved) << "entry " << i;
  }
  EXPECT_EQ(255, out->colours()[251].red);
  EXPECT_EQ(255, out->colours()[251].blue);
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 16; ++x) ASSERT_LT(out->row(y)[x], 252);
}

TEST(ReduceColours, MedianCutGivesOneColourPerOccupiedCell) {
  // Five distinct 5-6-5 cells, 8-aligned values, so each colour is its cell's centre.
  const uint8_t bgr[5][3] = {{0, 0, 0}, {8, 4, 8}, {200, 100, 40}, {248, 252, 248}, {64, 128, 32}};
  auto src = Dib::Create(5, 3, 24);
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 5; ++x) std::memcpy(src->row(y) + 3 * x, bgr[x], 3);
  auto out = ReduceColours(*src, 3, 8, 236);
  ASSERT_TRUE(out);
  // Compared as sets, since the order in which median cut fills the table is not prescribed. The
  // channels of a 5-6-5 cell are 8, 4 and 8 wide, so its centre lies 4, 2 and 4 above the corner:
  // 200, 100, 40 becomes 204, 102, 44.
  std::set<std::vector<int>> expected, table;
  for (const auto& p : bgr) expected.insert({p[0] + 4, p[1] + 2, p[2] + 4});
  for (int i = 0; i < 5; ++i) {
    const DibColour& c = out->colours()[i];
    table.insert({c.blue, c.green, c.red});
  }
  EXPECT_EQ(expected, table);
  // Five occupied cells need five entries; the others up to the wanted 236 must be zero rather
  // than left uninitialised.
  for (int i = 5; i < 236; ++i) {
    const DibColour& c = out->colours()[i];
    ASSERT_EQ(0, c.blue | c.green | c.red) << "entry " << i;
  }
  // Far apart colours survive the diffusion: each maps to its own entry.
  const DibColour& far = out->colours()[out->row(1)[2]];
  EXPECT_EQ(204, far.blue);
  EXPECT_EQ(102, far.green);
  EXPECT_EQ(44, far.red);
}

TEST(ReduceColours, InvalidArgumentsGiveNothing) {
  auto src = Colourful(8, 8);
  DibColour palette[16] = {};
  // Colour counts of 1 and 257 lie just outside what an 8-bit result accepts. A 16-bit result has
  // no table, so a count of 256 is refused there, while the packing test below passes 0. Method 3
  // builds its own palette and rejects a supplied one, which method 2 accepts.
  EXPECT_FALSE(ReduceColours(*src, 0, 8, 1));
  EXPECT_FALSE(ReduceColours(*src, 0, 8, 257));
  EXPECT_FALSE(ReduceColours(*src, 0, 16, 256));
  EXPECT_FALSE(ReduceColours(*src, 0, 4, 16));
  EXPECT_FALSE(ReduceColours(*src, 3, 8, 16, palette));
  EXPECT_FALSE(ReduceColours(*src, 4, 8, 16));
  EXPECT_TRUE(ReduceColours(*src, 2, 8, 16, palette));
}

TEST(ReduceColours, DitheringKeepsTheAverageClose) {
  auto src = Colourful(64, 48);
  // The limits are mean differences in levels per channel. Median cut gets the tighter one,
  // although it has fewer colours, because its table follows the picture.
  const struct {
    int method;
    uint32_t colours;
    double limit;
  } cases[] = {{0, 240, 20}, {1, 240, 20}, {2, 240, 20}, {3, 236, 12}};
  for (const auto& c : cases) {
    auto out = ReduceColours(*src, c.method, 8, c.colours);
    ASSERT_TRUE(out) << "method " << c.method;
    EXPECT_LT(MeanError(*src, *out), c.limit) << "method " << c.method;
  }
}

TEST(ReduceColours, Sixteen555Packing) {
  auto src = Dib::Create(2, 1, 24);
  // Bytes are in blue, green, red order. The first pixel gives 31 << 10, 0x80 << 2 and 3, together
  // 0x7E03; the second gives 0x0C41. Without dithering the low three bits of each channel are
  // simply dropped.
  const uint8_t px[6] = {0x1F, 0x84, 0xFF, 0x08, 0x10, 0x18};
  std::memcpy(src->row(0), px, 6);
  auto plain = ReduceColours(*src, 0, 16, 0);
  ASSERT_TRUE(plain);
  auto word = [](const Dib& d, int x) { return d.row(0)[2 * x] | (d.row(0)[2 * x + 1] << 8); };
  EXPECT_EQ((0xFF >> 3) << 10 | (0x84 & 0xF8) << 2 | (0x1F >> 3), word(*plain, 0));
  EXPECT_EQ((0x18 >> 3) << 10 | (0x10 & 0xF8) << 2 | (0x08 >> 3), word(*plain, 1));
  for (int method : {1, 2, 3}) {
    auto out = ReduceColours(*src, method, 16, 0);
    ASSERT_TRUE(out) << "method " << method;
    // A dither offset that carried red beyond 31 would spill into bit 15, which 5-5-5 leaves
    // unused.
    EXPECT_EQ(0, word(*out, 0) & 0x8000);
  }
}

TEST(ReduceColours, PaletteAnd555SourcesAreRead) {
  auto grey = GreyPalette8(20, 10);
  auto out = ReduceColours(*grey, 1, 8, 240);
  ASSERT_TRUE(out);
  auto s16 = Dib::Create(4, 4, 16);
  // Each word is 0xFFFF, so all channels are 31 and bit 15 is set as well. The reader must ignore
  // that bit and widen 31 far enough to reach the white entry, 239.
  std::memset(s16->pixels(), 0xFF, s16->pixelBytes());
  auto white = ReduceColours(*s16, 2, 8, 240);
  ASSERT_TRUE(white);
  EXPECT_EQ(239, white->row(0)[0]);
}
