// The SDK's view road hands the embedded JPEG to stb_image 2.27, which
// writes past its Huffman size table when a DHT segment's 16 counts add up
// to more than 256. Found by fuzz_sdk_open (UBSan: index 257 out of bounds
// for stbi_uc[257]); without sanitizers it silently corrupts the decoder's
// state. The view must be refused instead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "develop/pssdk/JpegView.h"
#include "develop/pssdk/psCException.h"
#include "tests/common/SourceFile.h"
#include "tests/reliability/BadJpegs.h"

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

// The standard decoder's JPEG findings, which the view road meets through the
// same guards before and around stb: each is refused there too.
TEST(JpegView, StandardDecoderFindingsAreRefused) {
  for (const char* file :
       {"probe-overlong-huffman-table", "jpeg-huffman-symbol-index", "jpeg-idct-overflow",
        "jpeg-dc-dequant-overflow", "jpeg-progressive-dc-overflow", "jpeg-progressive-dc-zero-fill",
        "jpeg-negative-bit-count"}) {
    const std::vector<uint8_t> jpeg = StdDecodeRegression(file);
    ASSERT_FALSE(jpeg.empty()) << file;
    uint32_t code = 0;
    try {
      DecodeJpegView(ByteView(jpeg.data(), jpeg.size()), 16, 16);
    } catch (const psCException& e) {
      code = e.Code();
    }
    EXPECT_EQ(kPsNoView, code) << file;
  }
}
