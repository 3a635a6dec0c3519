/*
 * Pins the arithmetic of gamma tables and in-memory bitmaps to fixed numbers. The entries checked
 * for gamma 2.2 return in the bitmap test, where ApplyGamma has to turn 1 into 20 and 128 into 186
 * as well. The packed tests write a bitmap into a block of exactly PackedSize bytes and wrap that
 * block again, so WritePacked and WrapPacked have to agree on where the colour table ends and the
 * pixels start.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imagelib/Dib.h"
#include "imagelib/GammaTable.h"
#include "tests/imagelib/TestDibs.h"

TEST(GammaTable, Gamma22Values) {
  GammaTable t;
  t.SetGamma(2.2);
  // 255 * (1/255)^(1/2.2) is about 20.5 and the same sum for 128 is about 186.4, so entries are
  // cut down to whole numbers, not rounded.
  const struct { int in, out; } cases[] = {{0, 0}, {1, 20}, {128, 186}, {255, 255}};
  for (const auto& c : cases) EXPECT_EQ(c.out, t.map8(uint8_t(c.in))) << "entry " << c.in;
}

TEST(GammaTable, ZeroIsIdentityAsConstructed) {
  GammaTable fresh, zero;
  // Zero has no reciprocal to use as an exponent, so it has to read back as 1.0 and leave both
  // tables as a new object has them.
  zero.SetGamma(0.0);
  EXPECT_EQ(1.0, zero.gamma());
  for (int i = 0; i < 256; ++i) ASSERT_EQ(fresh.map8(uint8_t(i)), zero.map8(uint8_t(i)));
  for (int i = 0; i < 32; ++i) ASSERT_EQ(fresh.map5(i), zero.map5(i));
  EXPECT_EQ(128, fresh.map8(128));
}

TEST(Dib, DerivedValuesAndStride) {
  // Rows fill whole 4-byte units: 5 pixels of 24 bits are 15 bytes stored in 16, and 9 pixels of 1
  // bit are 2 bytes stored in 4.
  const struct {
    int32_t w, h;
    uint16_t bits;
    uint32_t stride, colours;
  } cases[] = {{5, 2, 24, 16, 0}, {1, 1, 24, 4, 0}, {9, -3, 1, 4, 2}, {3, 3, 4, 4, 16},
               {7, 2, 8, 8, 256}, {3, 1, 16, 8, 0}, {2, 2, 32, 8, 0}};
  for (const auto& c : cases) {
    auto dib = Dib::Create(c.w, c.h, c.bits);
    ASSERT_TRUE(dib);
    EXPECT_EQ(c.stride, dib->stride()) << c.w << "x" << c.h << "@" << c.bits;
    EXPECT_EQ(c.colours, dib->colourCount()) << c.w << "x" << c.h << "@" << c.bits;
    EXPECT_EQ(DibAbs(c.h), dib->height());
    // The header keeps the sign, which gives the row order, while height() is the magnitude: -3
    // here, 3 above.
    EXPECT_EQ(c.h, dib->header()->biHeight);
  }
  Dib empty;
  EXPECT_EQ(0u, empty.width());
  EXPECT_EQ(0u, empty.colourCount());
  EXPECT_EQ(0u, empty.stride());
}

TEST(Dib, OverflowingSizeIsRefused) {
  EXPECT_FALSE(Dib::Create(0x7FFFFFFF, 0x7FFFFFFF, 24));
  // One row is 400,000 bytes, so 100,000 rows need 40,000,000,000 bytes, more than 32 bits can
  // count.
  EXPECT_FALSE(Dib::Create(100000, 100000, 32));
  EXPECT_FALSE(Dib::Create(2, 2, 8, 257));
}

TEST(Dib, GreyPalette) {
  auto dib = GreyPalette8(4, 4);
  EXPECT_TRUE(dib->IsGreyPalette());
  // Grey means that red, green and blue equal the index, so a single channel off by one is enough
  // to fail.
  dib->colours()[77].red = 78;
  EXPECT_FALSE(dib->IsGreyPalette());
  EXPECT_FALSE(Dib::Create(2, 2, 24)->IsGreyPalette());
  auto noTable = Dib::Create(2, 2, 8);  // 256 entries counted, none present
  EXPECT_TRUE(noTable->IsGreyPalette());
}

TEST(Dib, GammaChangesOnlyTheTableOf8BitAndNothingOf32Bit) {
  std::vector<DibColour> table(256, DibColour{1, 128, 255, 9});
  std::vector<uint8_t> pixels(4 * 2, 1);
  auto pal = Dib::Create(4, 2, 8, 256, table.data(), pixels.data());
  pal->ApplyGamma(2.2);
  EXPECT_EQ(20, pal->colours()[3].blue);
  EXPECT_EQ(186, pal->colours()[3].green);
  EXPECT_EQ(9, pal->colours()[3].reserved);
  EXPECT_EQ(0, std::memcmp(pixels.data(), pal->pixels(), pixels.size()));

  std::vector<uint8_t> wide(8 * 2, 128);
  auto dib32 = Dib::Create(2, 2, 32, 0, nullptr, wide.data());
  dib32->ApplyGamma(2.2);
  EXPECT_EQ(0, std::memcmp(wide.data(), dib32->pixels(), wide.size()));

  // With 5 bits a channel the maximum 31 maps to itself, and the unused top bit comes out cleared:
  // 0xFFFF becomes 0x7FFF.
  auto dib16 = Dib::Create(1, 1, 16);
  dib16->row(0)[0] = 0xFF;
  dib16->row(0)[1] = 0xFF;
  dib16->ApplyGamma(2.2);
  EXPECT_EQ(0x7FFF, dib16->row(0)[0] | (dib16->row(0)[1] << 8));
}

TEST(PackedDib, SizesByColourCount) {
  // A biClrUsed of 0 stands for the full table, 4 * 2^bits bytes up to 8 bits and none at 24, and
  // 300 is capped at 256 entries, or 1024 bytes.
  const struct {
    uint16_t bits;
    uint32_t clrUsed, tableBytes;
  } cases[] = {{24, 0, 0}, {8, 0, 1024}, {8, 16, 64}, {8, 300, 1024}, {4, 0, 64}, {1, 0, 8}};
  for (const auto& c : cases) {
    auto dib = Dib::Create(5, 2, c.bits, 256);
    dib->header()->biClrUsed = c.clrUsed;
    const size_t expected = 40 + c.tableBytes + dib->pixelBytes();
    ASSERT_EQ(expected, dib->PackedSize()) << c.bits << " bits, biClrUsed " << c.clrUsed;
    std::vector<uint8_t> block(expected);
    dib->WritePacked(block.data());
    EXPECT_EQ(0, std::memcmp(block.data(), dib->header(), 40));
    auto again = Dib::WrapPacked(nullptr, block.data(), block.size());
    ASSERT_TRUE(again);
    EXPECT_EQ(block.data() + 40 + c.tableBytes, again->pixels());
    EXPECT_EQ(c.clrUsed, again->header()->biClrUsed);
  }
  EXPECT_EQ(72u, Dib::Create(5, 2, 24)->PackedSize());
}

TEST(PackedDib, NegativeHeightKeptAndShortBlockRefused) {
  auto dib = Dib::Create(3, -2, 24);
  std::vector<uint8_t> block(dib->PackedSize());
  dib->WritePacked(block.data());
  auto again = Dib::WrapPacked(nullptr, block.data(), block.size());
  ASSERT_TRUE(again);
  EXPECT_EQ(-2, again->header()->biHeight);
  // One byte less than the header promises is refused, and so is a block too short for the 40-byte
  // header itself.
  EXPECT_FALSE(Dib::WrapPacked(nullptr, block.data(), block.size() - 1));
  EXPECT_FALSE(Dib::WrapPacked(nullptr, block.data(), 39));
}

TEST(PackedDib, BlockWithoutPixelsRefused) {
  // A zero side makes the pixel area 0 bytes, so a length check alone would accept these 44-byte
  // blocks.
  const struct {
    int32_t width, height;
  } cases[] = {{0, 2147483647}, {0, -2147483647 - 1}, {0, 1}, {5, 0}, {0, 0}};
  for (const auto& c : cases) {
    std::vector<uint8_t> block(40 + 4);
    const DibHeader h = NewDibHeader(c.width, c.height, 24);
    std::memcpy(block.data(), &h, 40);
    EXPECT_FALSE(Dib::WrapPacked(nullptr, block.data(), block.size()))
        << c.width << " x " << c.height;
  }
}
