// A PNG chunk whose length runs past the end of the stream: stb_image skips
// it by moving its read pointer, which in a 32-bit process wraps around
// (fuzz_std_decode built as i386 code: UBSan "pointer index expression
// overflowed") and then reads from wherever it points. Refused before stb
// sees it; a sound stream still decodes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "stdplugin/StdDecoder.h"

namespace {

void Put32Be(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// A chunk with a zero CRC (stb does not check it).
void Chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data,
           uint32_t length) {
  Put32Be(png, length);
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  Put32Be(png, 0);
}

// One red pixel, 8-bit RGB, its row in a stored deflate block.
std::vector<uint8_t> RedPixelPng(bool overlongChunk) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Chunk(png, "IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0}, 13);
  if (overlongChunk) Chunk(png, "tEXt", {'a', 0, 'b'}, 0x7FFFFFF0u);
  const std::vector<uint8_t> row = {0, 0xFF, 0, 0};  // filter none, then R, G, B
  uint32_t a = 1, b = 0;
  for (uint8_t byte : row) a = (a + byte) % 65521, b = (b + a) % 65521;
  std::vector<uint8_t> zlib = {0x78, 0x01, 0x01, 4, 0, 0xFB, 0xFF};
  zlib.insert(zlib.end(), row.begin(), row.end());
  Put32Be(zlib, b << 16 | a);
  Chunk(png, "IDAT", zlib, uint32_t(zlib.size()));
  Chunk(png, "IEND", {}, 0);
  return png;
}

}  // namespace

TEST(StdDecoderPng, ChunkRunningPastTheEndIsRefused) {
  const std::vector<uint8_t> good = RedPixelPng(false);
  std::vector<uint8_t> dib = DecodeStdPicture(good.data(), good.size());
  ASSERT_EQ(44u, dib.size());
  EXPECT_EQ(0, dib[40]);  // blue
  EXPECT_EQ(0, dib[41]);
  EXPECT_EQ(0xFF, dib[42]);  // red

  const std::vector<uint8_t> bad = RedPixelPng(true);
  EXPECT_EQ(StdFormat::None, ProbeStdPicture(bad.data(), bad.size()).format);
  EXPECT_TRUE(DecodeStdPicture(bad.data(), bad.size()).empty());
}

// Two bytes of a next chunk's header before the end: stb reads the missing
// bytes as zeros, and the length it makes of them is just as huge.
TEST(StdDecoderPng, StreamEndingInsideAChunkHeaderIsRefused) {
  std::vector<uint8_t> png = RedPixelPng(false);
  png.resize(png.size() - 12);  // no IEND
  png.push_back(0x4E);
  png.push_back(0x44);
  EXPECT_EQ(StdFormat::None, ProbeStdPicture(png.data(), png.size()).format);
  png.resize(png.size() - 2);  // ending on a chunk boundary is stb's to judge
  EXPECT_EQ(StdFormat::Png, ProbeStdPicture(png.data(), png.size()).format);
}
