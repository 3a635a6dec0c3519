// The arithmetic of a full-size decode: which road, the packed DIB's layout,
// where the progress bar sits and where the help file is looked for.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/DecodeRoad.h"
#include "core/HelpFilePath.h"
#include "develop/ProgressBarRect.h"
#include "imagelib/PackedDibLayout.h"

namespace {

// The top byte is widened before the shift: as a plain int, a byte of 0x80 or more shifted by 24
// would not fit.
uint32_t U32At(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t U16At(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

// The picture is 600 x 400 throughout. Mode 3 develops when both wanted sides reach full size, so
// 600 x 399 and 599 x 400 still take the preview. A preview with either side 0 counts as none, and
// then every mode listed develops.
TEST(DecodeRoad, FollowsTheModeAndTheWantedSize) {
  struct Case {
    int32_t mode;
    uint32_t previewWidth, previewHeight, wantedWidth, wantedHeight;
    bool developed;
  } cases[] = {
      {3, 300, 200, 600, 400, true},  // full size
      {3, 300, 200, 600, 399, false}, {3, 300, 200, 100, 100, false},
      {3, 300, 200, 599, 400, false}, {1, 300, 200, 600, 400, false},  // always the preview
      {1, 300, 200, 100, 100, false}, {2, 300, 200, 100, 100, true},   // never the preview
      {2, 300, 200, 600, 400, true},  {0, 0, 0, 100, 100, true},       // no preview looked for
      {1, 0, 0, 100, 100, true},                                       // none found
      {3, 300, 0, 100, 100, true},    {1, 0, 200, 100, 100, true},
  };
  for (const Case& c : cases) {
    // Filled by position: the mode, the full size, the preview size, then the wanted size.
    DecodeRoadInputs in = {c.mode,          600,           400,           c.previewWidth,
                           c.previewHeight, c.wantedWidth, c.wantedHeight};
    EXPECT_EQ(c.developed, TakesDevelopmentRoad(in))
        << "mode " << c.mode << ", preview " << c.previewWidth << "x" << c.previewHeight
        << ", wanted " << c.wantedWidth << "x" << c.wantedHeight;
  }
}

// A row is padded to a multiple of 4 bytes and the block adds a 40-byte header: width 5 needs 15
// bytes, stored as 16, so 5 x 1 takes 56. A picture with a zero side is accepted and leaves the
// bare header.
TEST(PackedDib, StrideAndBlockSize) {
  struct Case {
    uint32_t width, height, stride, blockBytes;
  } cases[] = {
      {1, 1, 4, 44},   {2, 3, 8, 64},  {3, 2, 12, 64},
      {4, 5, 12, 100}, {5, 1, 16, 56}, {600, 400, 1800, 40 + 400 * 1800},
      {0, 7, 0, 40},   {7, 0, 24, 40},
  };
  for (const Case& c : cases) {
    DevelopedSizes sizes;
    ASSERT_TRUE(ComputeDevelopedSizes(c.width, c.height, 0x7FFFFFFF, &sizes))
        << c.width << "x" << c.height;
    EXPECT_EQ(c.stride, sizes.stride) << "width " << c.width;
    EXPECT_EQ(c.stride, DibStride(24, c.width)) << "width " << c.width;
    EXPECT_EQ(c.blockBytes, sizes.blockBytes) << c.width << "x" << c.height;
    // The RGB buffer has no row padding: 2 x 3 needs 18 bytes there, against 24 bytes of padded
    // rows in the block.
    EXPECT_EQ(c.width * c.height * 3, sizes.rgbBytes) << c.width << "x" << c.height;
  }
}

TEST(PackedDib, SizesBeyondTheLimitAreRefused) {
  DevelopedSizes sizes = {1, 2, 3};
  // 65535 x 65535 x 3 is far beyond 4 GB; 40000 x 20000 overflows 2 GB only in the RGB buffer.
  EXPECT_FALSE(ComputeDevelopedSizes(65535, 65535, 0x7FFFFFFF, &sizes));
  // In 32-bit arithmetic this stride would wrap to 0 and the RGB size to 3, which would look small
  // enough to accept; the sizes have to be checked in a wider type or before multiplying.
  EXPECT_FALSE(ComputeDevelopedSizes(0xFFFFFFFFu, 0xFFFFFFFFu, 0x7FFFFFFF, &sizes));
  EXPECT_FALSE(ComputeDevelopedSizes(40000, 20000, 0x7FFFFFFF, &sizes));
  // Still the starting value, so the refusals above did not touch the stride.
  EXPECT_EQ(1u, sizes.stride);
  // The limit is inclusive and covers the header: 30040 bytes pass at a limit of 30040 and fail at
  // 30039, although the pixels alone would fit.
  EXPECT_TRUE(ComputeDevelopedSizes(100, 100, 40 + 100 * 300, &sizes));
  EXPECT_FALSE(ComputeDevelopedSizes(100, 100, 40 + 100 * 300 - 1, &sizes));
}

TEST(PackedDib, HeaderIsBottomUpUncompressed24Bit) {
  uint8_t header[40];
  // The filler exposes any field the function leaves unwritten, above all those that must come out
  // as 0.
  std::memset(header, 0xCC, sizeof header);
  WriteRgbDibHeader(header, 600, 400);
  EXPECT_EQ(40u, U32At(header));
  EXPECT_EQ(600u, U32At(header + 4));
  EXPECT_EQ(400u, U32At(header + 8));  // positive: bottom-up
  EXPECT_EQ(1, U16At(header + 12));
  EXPECT_EQ(24, U16At(header + 14));
  // The remaining six fields include the compression, where 0 means plain uncompressed pixels, and
  // the image size, which may be 0 for such a bitmap.
  for (int offset = 16; offset < 40; offset += 4)
    EXPECT_EQ(0u, U32At(header + offset)) << "offset " << offset;
}

TEST(PackedDib, FirstRowLandsLastAsBlueGreenRed) {
  // 2 x 3 picture: row 0 pure red then green, row 1 blue then white, row 2 grey levels.
  const uint8_t rgb[] = {255, 0,  0,   0,   255, 0,    //
                         0,   0,  255, 255, 255, 255,  //
                         10,  20, 30,  40,  50,  60};
  const uint32_t stride = DibStride(24, 2);
  // Two pixels take 6 of the 8 bytes in a row; the filler shows whether the 2 padding bytes are
  // really set to 0.
  std::vector<uint8_t> pixels(3 * stride, 0xAA);
  StoreRowsBottomUp(rgb, 2, 3, stride, pixels.data());
  const std::vector<uint8_t> expected = {30,  20, 10,  60,  50,  40,  0, 0,  //
                                         255, 0,  0,   255, 255, 255, 0, 0,  //
                                         0,   0,  255, 0,   255, 0,   0, 0};
  EXPECT_EQ(expected, pixels);
}

TEST(PackedDib, RowsLaidOutInPlaceAsBySeparateBuffers) {
  // The same fixed picture, packed at the start of its own block.
  const uint8_t rgb[] = {255, 0,  0,   0,   255, 0,    //
                         0,   0,  255, 255, 255, 255,  //
                         10,  20, 30,  40,  50,  60};
  const uint32_t stride = DibStride(24, 2);
  std::vector<uint8_t> pixels(3 * stride, 0xAA);
  // The 18 bytes lie tightly packed in a 24-byte buffer. Row 0 belongs at offset 16, but bytes 12
  // to 17 still hold row 2, so copying rows one after another would overwrite pixels not yet
  // moved.
  std::memcpy(pixels.data(), rgb, sizeof rgb);
  ArrangeRowsBottomUp(pixels.data(), 2, 3, stride);
  const std::vector<uint8_t> expected = {30,  20, 10,  60,  50,  40,  0, 0,  //
                                         255, 0,  0,   255, 255, 255, 0, 0,  //
                                         0,   0,  255, 0,   255, 0,   0, 0};
  EXPECT_EQ(expected, pixels);
  // Odd and even heights, strides with 0 to 3 padding bytes.
  for (uint32_t width : {1u, 2u, 3u, 4u, 5u, 8u, 9u, 12u, 33u})
    for (uint32_t height : {0u, 1u, 2u, 3u, 4u, 7u}) {
      const uint32_t s = DibStride(24, width);
      std::vector<uint8_t> source(size_t(width) * height * 3);
      // Since 37 is odd, the pattern repeats only after 256 bytes, and a swapped channel or a
      // misplaced row shows up as a difference.
      for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 37 + 11);
      // Both buffers start with the same filler and are compared whole, so the padding must agree
      // as well as the pixels.
      std::vector<uint8_t> apart(size_t(height) * s, 0xAA), inPlace(size_t(height) * s, 0xAA);
      StoreRowsBottomUp(source.data(), width, height, s, apart.data());
      // With height 0 the vectors may have null data pointers, which memcpy must not be given even
      // for 0 bytes.
      if (!source.empty()) std::memcpy(inPlace.data(), source.data(), source.size());
      ArrangeRowsBottomUp(inPlace.data(), width, height, s);
      EXPECT_EQ(apart, inPlace) << width << " x " << height;
    }
}
