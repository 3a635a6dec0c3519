// Decoder plug-ins may hand over packed DIBs with a header longer than 40
// bytes (BITMAPV4HEADER 108, BITMAPV5HEADER 124): the colour table and the
// pixels then start biSize bytes into the block. Found by fuzz_packed_dib.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imagelib/Dib.h"

namespace {

// A packed block of a width × 1 image with a header of headerSize bytes.
std::vector<uint8_t> LongHeaderBlock(uint32_t headerSize, uint16_t bits, uint32_t colours,
                                     const std::vector<uint8_t>& table,
                                     const std::vector<uint8_t>& pixels, int32_t width) {
  std::vector<uint8_t> block(headerSize, 0xee);
  DibHeader h{};
  h.biSize = headerSize;
  h.biWidth = width;
  h.biHeight = 1;
  h.biPlanes = 1;
  h.biBitCount = bits;
  h.biClrUsed = colours;
  std::memcpy(block.data(), &h, sizeof h);
  block.insert(block.end(), table.begin(), table.end());
  block.insert(block.end(), pixels.begin(), pixels.end());
  return block;
}

}  // namespace

TEST(PackedDibLayout, LongHeaderRepacksToTheSamePixels) {
  const std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 0, 0};
  for (uint32_t headerSize : {44u, 108u, 124u}) {
    std::vector<uint8_t> block = LongHeaderBlock(headerSize, 24, 0, {}, pixels, 2);
    auto dib = Dib::WrapPacked(nullptr, block.data(), block.size());
    ASSERT_TRUE(dib) << headerSize;
    std::vector<uint8_t> packed(dib->PackedSize());
    dib->WritePacked(packed.data());

    auto again = Dib::WrapPacked(nullptr, packed.data(), packed.size());
    ASSERT_TRUE(again) << "biSize " << headerSize << ": packed block misdescribes its layout";
    EXPECT_EQ(0, std::memcmp(again->pixels(), pixels.data(), pixels.size())) << headerSize;
  }
}

TEST(PackedDibLayout, LongHeaderColourTableFollowsTheHeader) {
  const std::vector<uint8_t> table = {10, 20, 30, 0, 40, 50, 60, 0};
  std::vector<uint8_t> block = LongHeaderBlock(108, 8, 2, table, {1, 0, 0, 0}, 1);
  auto dib = Dib::WrapPacked(nullptr, block.data(), block.size());
  ASSERT_TRUE(dib);
  EXPECT_EQ(40, dib->colours()[1].blue);
  EXPECT_EQ(60, dib->colours()[1].red);
}

// biSize 41 puts 16-bit pixels at an odd address; the gamma pass must not
// assume they are aligned (fuzz_packed_dib, UBSan misaligned load).
TEST(PackedDibLayout, OddHeaderSize16BitGammaReadsBytes) {
  std::vector<uint8_t> bytes = LongHeaderBlock(41, 16, 0, {}, {0xff, 0x7f, 0, 0}, 1);
  auto dib = Dib::WrapPacked(nullptr, bytes.data(), bytes.size());
  ASSERT_TRUE(dib);
  dib->ApplyGamma(2.2);
  EXPECT_EQ(0x7fff, dib->pixels()[0] | (dib->pixels()[1] << 8));
}
