// The SDK's view road hands the embedded JPEG to stb_image 2.27, which
// writes past its Huffman size table when a DHT segment's 16 counts add up
// to more than 256. Found by fuzz_sdk_open (UBSan: index 257 out of bounds
// for stbi_uc[257]); without sanitizers it silently corrupts the decoder's
// state. The view must be refused instead.
#include <gtest/gtest.h>

#include <vector>

#include "develop/pssdk/JpegView.h"
#include "develop/pssdk/psCException.h"

namespace {

// SOI, then one DHT segment of table class 0 whose counts sum to 16 x 17 = 272.
std::vector<uint8_t> OverlongHuffmanJpeg() {
  std::vector<uint8_t> j = {0xff, 0xd8, 0xff, 0xc4};
  const unsigned total = 16 * 17;
  const unsigned length = 2 + 17 + total;
  j.push_back(uint8_t(length >> 8));
  j.push_back(uint8_t(length));
  j.push_back(0x00);
  for (int i = 0; i < 16; ++i) j.push_back(17);
  for (unsigned i = 0; i < total; ++i) j.push_back(uint8_t(i));
  j.insert(j.end(), {0xff, 0xd9});
  return j;
}

}  // namespace

TEST(JpegView, OverlongHuffmanTableIsRefused) {
  std::vector<uint8_t> jpeg = OverlongHuffmanJpeg();
  uint32_t code = 0;
  try {
    DecodeJpegView(ByteView(jpeg.data(), jpeg.size()), 16, 16);
  } catch (const psCException& e) {
    code = e.Code();
  }
  EXPECT_EQ(kPsNoView, code);
}
