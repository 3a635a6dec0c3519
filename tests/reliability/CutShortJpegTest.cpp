// A JPEG with restart intervals whose scan meets another marker (here EOI)
// before its end: stb_image 2.27 stops the scan at the next interval and
// never writes the rest of its planes, which then showed whatever the
// allocator had left there. Both JPEG users must show those rows as a
// neutral grey instead, as djpeg does (it fills what the data never reached
// with zero coefficients: exactly 128 in a baseline picture, within one of
// it where its progressive smoothing blends the blocks).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "develop/pssdk/JpegView.h"
#include "stdplugin/StbImage.h"
#include "stdplugin/StdDecoder.h"
#include "tests/common/SourceFile.h"

namespace {

// 64 x 64 colour ramps, 4:2:0, a restart every row of MCUs (16 rows), cut
// in the second interval and closed with EOI: rows 32 on are never coded.
const struct {
  const char* file;
  int firstGreyRow;  // past the chroma upsampling's reach into row 31
  int tolerance;
} kCutShort[] = {
    {"jpeg-restart-cut-short", 34, 0},
    {"jpeg-progressive-restart-cut-short", 48, 1},
};

constexpr int kSize = 64;

// Rows top to bottom, R G B, no padding.
using Rows = std::vector<uint8_t>;

Rows FromPackedDib(const std::vector<uint8_t>& dib) {
  Rows rgb(size_t(kSize) * kSize * 3);
  const size_t stride = (size_t(kSize) * 3 + 3) & ~size_t(3);
  for (int y = 0; y < kSize; ++y) {
    const uint8_t* row = dib.data() + 40 + size_t(kSize - 1 - y) * stride;
    for (int x = 0; x < kSize; ++x)
      for (int c = 0; c < 3; ++c)
        rgb[(size_t(y) * kSize + size_t(x)) * 3 + size_t(c)] = row[x * 3 + 2 - c];
  }
  return rgb;
}

// Memory the decoder's next allocations are likely to reuse, left full of
// non-grey bytes, as decoding one picture after another leaves it.
void DirtyTheHeap() {
  std::vector<void*> blocks;
  for (size_t size = 512; size <= 64 * 1024; size += 512) {
    void* block = std::malloc(size);
    if (!block) break;
    std::memset(block, 0x55, size);
    blocks.push_back(block);
  }
  for (void* block : blocks) std::free(block);
}

void ExpectGreyFrom(const Rows& rgb, int firstRow, int tolerance, const std::string& what) {
  ASSERT_EQ(rgb.size(), size_t(kSize) * kSize * 3) << what;
  int off = 0;
  for (size_t i = size_t(firstRow) * kSize * 3; i < rgb.size(); ++i)
    if (std::abs(int(rgb[i]) - 128) > tolerance) ++off;
  EXPECT_EQ(off, 0) << what << ": samples from row " << firstRow << " that are not grey";
}

}  // namespace

TEST(CutShortJpeg, StandardDecoderShowsTheMissingRowsGrey) {
  for (const auto& c : kCutShort) {
    const std::vector<uint8_t> jpeg = StdDecodeRegression(c.file);
    ASSERT_FALSE(jpeg.empty()) << c.file;
    for (StdKernels kernels : {StdKernels::Portable, StdKernels::Sse2}) {
      if (kernels == StdKernels::Sse2 && !StbSse2Usable()) continue;
      DirtyTheHeap();
      const std::vector<uint8_t> dib = DecodeStdPicture(jpeg.data(), jpeg.size(), kernels);
      ASSERT_FALSE(dib.empty()) << c.file;
      ExpectGreyFrom(FromPackedDib(dib), c.firstGreyRow, c.tolerance,
                     std::string(c.file) + (kernels == StdKernels::Sse2 ? " (SSE2)" : ""));
    }
  }
}

TEST(CutShortJpeg, ViewRoadShowsTheMissingRowsGrey) {
  for (const auto& c : kCutShort) {
    const std::vector<uint8_t> jpeg = StdDecodeRegression(c.file);
    ASSERT_FALSE(jpeg.empty()) << c.file;
    DirtyTheHeap();
    const RgbImage view = DecodeJpegView(ByteView(jpeg.data(), jpeg.size()), kSize, kSize);
    ExpectGreyFrom(view.rgb, c.firstGreyRow, c.tolerance, c.file);
  }
}
