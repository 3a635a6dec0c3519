/*
 * Builds PNG, BMP and JPEG files in memory, decodes them and checks the resulting packed DIB: a
 * 40-byte header followed by padded BGR rows, bottom row first. A test first probes the bytes for
 * format and size, then decodes them and compares single pixels or whole buffers. The lossless
 * formats must match exactly, JPEG within a tolerance, and the SSE2 kernels must equal the
 * portable ones byte for byte. The helpers read the DIB by plain offsets and check no bounds, so a
 * test asserts the buffer's size or that it is not empty before using them.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "stdplugin/StbImage.h"
#include "stdplugin/StdDecoder.h"
#include "tests/stdplugin/PictureFiles.h"

namespace {
// Little-endian read of four bytes. The top byte is widened to uint32_t before its shift, because
// as an int a value of 0x80 or more would run into the sign bit.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

// Pixel (x, y) of the picture (y from the top) in a bottom-up packed DIB, as R, G, B.
void PixelAt(const std::vector<uint8_t>& dib, int x, int y, uint8_t rgb[3]) {
  const int w = int(U32(dib, 4)), h = int(U32(dib, 8));
  // DIB rows are padded to a multiple of four bytes: w = 5 gives 15 bytes, rounded up to 16.
  const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
  // Picture row y is stored as row h - 1 - y. With w = 5 and h = 3, the top row starts at 40 + 2 *
  // 16 = 72.
  const uint8_t* p = dib.data() + 40 + size_t(h - 1 - y) * stride + 3 * size_t(x);
  // A 24-bit DIB stores blue, green, red; the test patterns hold red first.
  rgb[0] = p[2];
  rgb[1] = p[1];
  rgb[2] = p[0];
}
}  // namespace

TEST(StdDecoder, LosslessFormatsDecodeExactlyBottomUp) {
  const int w = 5, h = 3;  // odd width: rows are padded
  const auto rgb = TestPattern(w, h);
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    StdFormat format;
  } cases[] = {{"png", MakePng(rgb, w, h), StdFormat::Png},
               {"bmp", MakeBmp(rgb, w, h), StdFormat::Bmp}};
  for (const auto& c : cases) {
    const StdPictureInfo info = ProbeStdPicture(c.file.data(), c.file.size());
    EXPECT_EQ(c.format, info.format) << c.name;
    EXPECT_EQ(uint32_t(w), info.width) << c.name;
    EXPECT_EQ(uint32_t(h), info.height) << c.name;
    const auto dib = DecodeStdPicture(c.file.data(), c.file.size());
    // 16 is the padded stride for width 5, so three rows and the header make 88 bytes.
    ASSERT_EQ(40u + 16u * h, dib.size()) << c.name;
    EXPECT_EQ(40u, U32(dib, 0));
    // Low byte of the 16-bit biBitCount field at offset 14.
    EXPECT_EQ(24, dib[14]);
    EXPECT_EQ(0u, U32(dib, 16));  // BI_RGB
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t got[3];
        PixelAt(dib, x, y, got);
        for (int k = 0; k < 3; ++k)
          ASSERT_EQ(rgb[(size_t(y) * w + x) * 3 + k], got[k]) << c.name << " at " << x << "," << y;
      }
  }
}

TEST(StdDecoder, JpegDecodesClose) {
  const int w = 32, h = 16;
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  // One flat colour has no edges for the JPEG compression to blur, so a tolerance of 4 is enough.
  for (size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = 200;
    rgb[i + 1] = 100;
    rgb[i + 2] = 50;
  }
  const auto file = MakeJpeg(rgb, w, h, 95);
  EXPECT_EQ(StdFormat::Jpeg, ProbeStdPicture(file.data(), file.size()).format);
  const auto dib = DecodeStdPicture(file.data(), file.size());
  ASSERT_FALSE(dib.empty());
  uint8_t got[3];
  PixelAt(dib, 7, 9, got);
  EXPECT_NEAR(200, got[0], 4);
  EXPECT_NEAR(100, got[1], 4);
  EXPECT_NEAR(50, got[2], 4);
}

TEST(StdDecoder, ForeignAndDamagedBytesAreRefused) {
  const auto png = MakePng(TestPattern(4, 4), 4, 4);
  const std::vector<uint8_t> crw = {'I', 'I', 0x1A, 0,   0,   0,   'H',
                                    'E', 'A', 'P',  'C', 'C', 'D', 'R'};
  const std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
  // 20 bytes hold the 8-byte signature, the length and type of IHDR, and the width. The height is
  // missing, so the right signature alone must not be accepted.
  const std::vector<uint8_t> truncated(png.begin(), png.begin() + 20);
  for (const auto* bytes : {&crw, &gif, &truncated}) {
    EXPECT_EQ(StdFormat::None, ProbeStdPicture(bytes->data(), bytes->size()).format);
    EXPECT_TRUE(DecodeStdPicture(bytes->data(), bytes->size()).empty());
  }
  // The closing IEND chunk takes 12 of the 30 bytes, so the cut reaches 18 bytes into what stands
  // before it. The decoder must return nothing rather than a partly filled picture.
  std::vector<uint8_t> cut(png.begin(), png.end() - 30);  // header intact, data cut
  EXPECT_TRUE(DecodeStdPicture(cut.data(), cut.size()).empty());
  EXPECT_EQ(StdFormat::None, ProbeStdPicture(nullptr, 0).format);
}

// stb's SSE2 kernels (IDCT, colour conversion, 2 × 2 upsampling) must give
// the portable kernels' bytes: sizes that leave SIMD tails, both
// subsamplings stb writes (4:2:0 at quality 90 and below, else 4:4:4).
TEST(StdDecoder, Sse2KernelsGiveThePortableBytes) {
  if (!StbSse2Usable()) GTEST_SKIP() << "no SSE2 build or processor";
  const struct {
    int w, h, quality;
  } cases[] = {
      {1, 1, 90},    {7, 5, 50},     {8, 8, 90},     {15, 9, 95},    {17, 33, 75},
      {33, 17, 100}, {240, 194, 90}, {578, 430, 90}, {579, 431, 95},
  };
  for (const auto& c : cases) {
    const auto file = MakeJpeg(TestPattern(c.w, c.h), c.w, c.h, c.quality);
    const auto portable = DecodeStdPicture(file.data(), file.size(), StdKernels::Portable);
    const auto sse2 = DecodeStdPicture(file.data(), file.size(), StdKernels::Sse2);
    ASSERT_FALSE(portable.empty()) << c.w << "x" << c.h << " q" << c.quality;
    EXPECT_TRUE(portable == sse2) << c.w << "x" << c.h << " q" << c.quality;
    // The default kernel choice must agree as well, whichever kernels it picks.
    EXPECT_TRUE(portable == DecodeStdPicture(file.data(), file.size())) << c.w << "x" << c.h;
  }
}

TEST(StdDecoder, DecodesIntoTheCallersBlock) {
  const int w = 6, h = 4;
  const auto file = MakePng(TestPattern(w, h), w, h);
  const StdPictureInfo info = ProbeStdPicture(file.data(), file.size());
  // Width 6 needs 18 bytes a row, padded to 20: 40 + 4 * 20 = 120.
  ASSERT_EQ(40u + 20u * h, StdPackedSize(info));
  // The filler makes bytes the decoder leaves unwritten show up as differences in the comparison
  // below.
  std::vector<uint8_t> block(StdPackedSize(info), 0xAB);
  ASSERT_TRUE(DecodeStdPictureInto(file.data(), file.size(), info, StdKernels::Best, block.data()));
  EXPECT_TRUE(block == DecodeStdPicture(file.data(), file.size()));  // padding and header cleared
  // A default info describes no picture: its size is 0, and decoding with it is refused although
  // the file is good and the block large enough.
  EXPECT_EQ(0u, StdPackedSize(StdPictureInfo()));
  EXPECT_FALSE(DecodeStdPictureInto(file.data(), file.size(), StdPictureInfo(), StdKernels::Best,
                                    block.data()));
}
