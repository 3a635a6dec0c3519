// The standard decoder plug-in decodes the preview JPEG (and any JPEG the
// host opens) with the same stb_image 2.27, whose Huffman table overrun
// fuzz_std_decode found again here (UBSan: index 257 out of bounds for
// stbi_uc[257]). The picture must be refused instead.
#include <gtest/gtest.h>

#include <vector>

#include "stdplugin/StdDecoder.h"
#include "tests/reliability/BadJpegs.h"

TEST(StdDecoderJpeg, OverlongHuffmanTableIsRefused) {
  std::vector<uint8_t> jpeg = OverlongHuffmanJpeg();
  // A frame header after the table, so the probe sees a picture.
  const std::vector<uint8_t> frame = {0xff, 0xc0, 0, 11, 8, 0, 16, 0, 16, 1, 1, 0x11, 0};
  jpeg.insert(jpeg.end() - 2, frame.begin(), frame.end());
  EXPECT_TRUE(DecodeStdPicture(jpeg.data(), jpeg.size()).empty());
}
