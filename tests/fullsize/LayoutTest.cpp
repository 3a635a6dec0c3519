// The arithmetic of a full-size decode: which road, the packed DIB's layout,
// where the progress bar sits and where the help file is looked for.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/DecodeRoad.h"
#include "core/HelpFilePath.h"
#include "core/PackedDib.h"
#include "develop/ProgressBarRect.h"

namespace {

// Assembles the value byte by byte, so neither alignment nor the machine's byte order matters. The
// top byte is widened first: as a promoted int, a value of 0x80 or more shifted by 24 would reach
// the sign bit.
uint32_t U32At(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t U16At(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

// Mode 3 develops when both wanted dimensions reach the full 600 x 400, and one pixel short in
// either falls back to the preview. A preview with a zero width or height counts as absent, which
// forces development even in mode 1.
TEST(DecodeRoad, FollowsTheModeAndTheWantedSize) {
  struct Case {
    int32_t mode;
    uint32_t previewWidth, previewHeight, wantedWidth, wantedHeight;
    bool developed;
  } cases[] = {
      {3, 300, 200, 600, 400, true},   // full size
      {3, 300, 200, 600, 399, false},
      {3, 300, 200, 100, 100, false},
      {3, 300, 200, 599, 400, false},
      {1, 300, 200, 600, 400, false},  // always the preview
      {1, 300, 200, 100, 100, false},
      {2, 300, 200, 100, 100, true},   // never the preview
      {2, 300, 200, 600, 400, true},
      {0, 0, 0, 100, 100, true},       // no preview looked for
      {1, 0, 0, 100, 100, true},       // none found
      {3, 300, 0, 100, 100, true},
      {1, 0, 200, 100, 100, true},
  };
  for (const Case& c : cases) {
    DecodeRoadInputs in = {c.mode, 600, 400, c.previewWidth, c.previewHeight, c.wantedWidth, c.wantedHeight};
    EXPECT_EQ(c.developed, TakesDevelopmentRoad(in))
        << "mode " << c.mode << ", preview " << c.previewWidth << "x" << c.previewHeight << ", wanted "
        << c.wantedWidth << "x" << c.wantedHeight;
  }
}

// The stride is three bytes per pixel rounded up to a multiple of four: width 3 needs 9 bytes and
// gets 12, so two rows after the 40-byte header make 64. A zero dimension is accepted and leaves
// the header alone.
TEST(PackedDib, StrideAndBlockSize) {
  struct Case {
    uint32_t width, height, stride, blockBytes;
  } cases[] = {
      {1, 1, 4, 44},     {2, 3, 8, 64},     {3, 2, 12, 64},        {4, 5, 12, 100},
      {5, 1, 16, 56},    {600, 400, 1800, 40 + 400 * 1800},       {0, 7, 0, 40},
      {7, 0, 24, 40},
  };
  for (const Case& c : cases) {
    DevelopedSizes sizes;
    ASSERT_TRUE(ComputeDevelopedSizes(c.width, c.height, 0x7FFFFFFF, &sizes)) << c.width << "x" << c.height;
    EXPECT_EQ(c.stride, sizes.stride) << "width " << c.width;
    EXPECT_EQ(c.stride, DibStride(c.width)) << "width " << c.width;
    EXPECT_EQ(c.blockBytes, sizes.blockBytes) << c.width << "x" << c.height;
    // The RGB buffer has no row padding: a 5 x 1 picture takes 15 bytes here but 16 in the DIB.
    EXPECT_EQ(c.width * c.height * 3, sizes.rgbBytes) << c.width << "x" << c.height;
  }
}

TEST(PackedDib, SizesBeyondTheLimitAreRefused) {
  DevelopedSizes sizes = {1, 2, 3};
  // 65535 x 65535 x 3 is far beyond 4 GB; 40000 x 20000 overflows 2 GB only in the RGB buffer.
  EXPECT_FALSE(ComputeDevelopedSizes(65535, 65535, 0x7FFFFFFF, &sizes));
  // In 32 bits this product would wrap round to 1 and look tiny, so the case catches arithmetic
  // that is too narrow.
  EXPECT_FALSE(ComputeDevelopedSizes(0xFFFFFFFFu, 0xFFFFFFFFu, 0x7FFFFFFF, &sizes));
  EXPECT_FALSE(ComputeDevelopedSizes(40000, 20000, 0x7FFFFFFF, &sizes));
  // A refusal leaves the caller's stride as it was.
  EXPECT_EQ(1u, sizes.stride);
  // The limit is inclusive: the block takes exactly 30040 bytes, and a limit of 30039 refuses it.
  EXPECT_TRUE(ComputeDevelopedSizes(100, 100, 40 + 100 * 300, &sizes));
  EXPECT_FALSE(ComputeDevelopedSizes(100, 100, 40 + 100 * 300 - 1, &sizes));
}

TEST(PackedDib, HeaderIsBottomUpUncompressed24Bit) {
  uint8_t header[40];
  // The non-zero fill exposes any header byte left unwritten, notably in the fields from offset 16
  // on that must be zero.
  std::memset(header, 0xCC, sizeof header);
  WriteDibHeader(header, 600, 400);
  EXPECT_EQ(40u, U32At(header));
  EXPECT_EQ(600u, U32At(header + 4));
  EXPECT_EQ(400u, U32At(header + 8));  // positive: bottom-up
  EXPECT_EQ(1, U16At(header + 12));
  EXPECT_EQ(24, U16At(header + 14));
  for (int offset = 16; offset < 40; offset += 4) EXPECT_EQ(0u, U32At(header + offset)) << "offset " << offset;
}

TEST(PackedDib, FirstRowLandsLastAsBlueGreenRed) {
  // 2 x 3 picture: row 0 pure red then green, row 1 blue then white, row 2 grey levels.
  const uint8_t rgb[] = {255, 0, 0, 0, 255, 0,  //
                         0, 0, 255, 255, 255, 255,  //
                         10, 20, 30, 40, 50, 60};
  const uint32_t stride = DibStride(2);
  // Two pixels fill 6 of the 8 stride bytes. The 0xAA fill proves that the two padding bytes are
  // written as zeros.
  std::vector<uint8_t> pixels(3 * stride, 0xAA);
  StoreRowsBottomUp(rgb, 2, 3, stride, pixels.data());
  const std::vector<uint8_t> expected = {30, 20, 10, 60, 50, 40, 0, 0,  //
                                         255, 0, 0, 255, 255, 255, 0, 0,  //
                                         0, 0, 255, 0, 255, 0, 0, 0};
  EXPECT_EQ(expected, pixels);
}

// The left edge is 60% of the width, truncated, and the width is what remains: 333 gives 199 and
// 134, so the bar still ends at the client edge. Nothing is clamped, hence y = -16 for an empty
// client area.
TEST(ProgressBarRect, CoversTheRightFortyPercentOfTheBottomStrip) {
  struct Case {
    int clientWidth, clientHeight, barHeight;
    ProgressBarRect expected;
  } cases[] = {
      {10, 100, 16, {6, 84, 4, 16}},
      {1000, 700, 17, {600, 683, 400, 17}},
      {333, 50, 16, {199, 34, 134, 16}},  // 199.8 truncated
      {0, 0, 16, {0, -16, 0, 16}},
  };
  for (const Case& c : cases) {
    ProgressBarRect r = ComputeProgressBarRect(c.clientWidth, c.clientHeight, c.barHeight);
    EXPECT_EQ(c.expected.x, r.x) << c.clientWidth << "x" << c.clientHeight;
    EXPECT_EQ(c.expected.y, r.y) << c.clientWidth << "x" << c.clientHeight;
    EXPECT_EQ(c.expected.width, r.width) << c.clientWidth << "x" << c.clientHeight;
    EXPECT_EQ(c.expected.height, r.height) << c.clientWidth << "x" << c.clientHeight;
  }
}

// The last dot after the last separator starts the extension, so a dot in a folder name is left
// alone and Korvid.old.vkx keeps its .old. Both slash styles count as separators.
TEST(HelpFilePath, ReplacesTheFileNamesExtension) {
  struct Case {
    const char* module;
    const char* help;
  } cases[] = {
      {"C:\\plug-ins\\Korvid.vkx", "C:\\plug-ins\\Korvid.chm"},
      {"C:\\plug-ins\\Korvid", "C:\\plug-ins\\Korvid.chm"},
      {"C:\\plug.ins\\Korvid", "C:\\plug.ins\\Korvid.chm"},
      {"C:\\plug.ins\\Korvid.old.vkx", "C:\\plug.ins\\Korvid.old.chm"},
      {"Z:/build/plugins/Korvid.vkx", "Z:/build/plugins/Korvid.chm"},
  };
  for (const Case& c : cases) {
    char help[260];
    ASSERT_TRUE(MakeHelpFilePath(c.module, help, sizeof help)) << c.module;
    EXPECT_STREQ(c.help, help) << c.module;
  }
}

TEST(HelpFilePath, ThatDoesNotFitIsEmpty) {
  std::string longName(300, 'a');
  // Starting from "x" shows that the failing call itself empties the buffer.
  char help[260] = "x";
  EXPECT_FALSE(MakeHelpFilePath(longName.c_str(), help, sizeof help));
  EXPECT_STREQ("", help);
  char small[10] = "x";
  EXPECT_FALSE(MakeHelpFilePath("C:\\a\\b.vkx", small, sizeof small));  // needs 10 + NUL
  EXPECT_TRUE(MakeHelpFilePath("C:\\a\\b.vkx", help, sizeof help));
}
