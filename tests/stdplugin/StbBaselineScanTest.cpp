// The plug-in decodes baseline scans itself, reading the data where stb
// would read it byte by byte; every picture must come out as stb's own
// decoding makes it, sound or damaged: the same pixels, the same refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "stdplugin/StbImage.h"
#include "stdplugin/StdDecoder.h"
#include "tests/common/SourceFile.h"
#include "tests/stdplugin/PictureFiles.h"
#include "tests/stdplugin/StbReference.h"

namespace {

// Fine detail and noise: long codes, large values, and 0xFF bytes in the
// data that the encoder had to stuff.
std::vector<uint8_t> Noise(int width, int height, uint32_t seed) {
  std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
  for (size_t i = 0; i < rgb.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    const size_t x = (i / 3) % size_t(width);
    rgb[i] = uint8_t(((seed >> 24) & 0x3F) + (x % 9 < 4 ? 150 : 20));
  }
  return rgb;
}

struct Decoded {
  bool ok = false;
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

template <typename Load>
Decoded Run(const std::vector<uint8_t>& file, Load load) {
  Decoded d;
  StbPixels p(load(file.data(), int(file.size()), &d.width, &d.height));
  d.ok = p != nullptr;
  if (d.ok) d.pixels.assign(p.get(), p.get() + size_t(d.width) * size_t(d.height) * 3);
  return d;
}

// The plug-in's decode against stb's, and its SSE2 build against its
// portable one, on a file its probe accepts.
void ExpectStbsPicture(const std::vector<uint8_t>& file, const std::string& what) {
  if (ProbeStdPicture(file.data(), file.size()).format != StdFormat::Jpeg) return;
  const Decoded stb = Run(file, StbReferenceJpegRgb);
  const Decoded ours = Run(file, StbLoadJpegRgb);
  ASSERT_EQ(stb.ok, ours.ok) << what;
  EXPECT_EQ(stb.width, ours.width) << what;
  EXPECT_EQ(stb.height, ours.height) << what;
  EXPECT_TRUE(stb.pixels == ours.pixels) << what;
  if (StbSse2Usable()) {
    const auto portable = DecodeStdPicture(file.data(), file.size(), StdKernels::Portable);
    const auto sse2 = DecodeStdPicture(file.data(), file.size(), StdKernels::Sse2);
    EXPECT_TRUE(portable == sse2) << what << " (SSE2)";
  }
}

// Where the entropy-coded data of the first scan begins.
size_t ScanStart(const std::vector<uint8_t>& jpeg) {
  for (size_t i = 2; i + 4 <= jpeg.size();) {
    if (jpeg[i] != 0xFF) return 0;
    const size_t length = size_t(jpeg[i + 2]) << 8 | jpeg[i + 3];
    if (jpeg[i + 1] == 0xDA) return i + 2 + length;
    i += 2 + length;
  }
  return 0;
}

// Data cut short, bytes changed, markers and stuffing where none belong:
// stb's zeros past the end, its stops at markers, its refusals of codes.
void ExpectStbsPictureDamaged(const std::vector<uint8_t>& file, const std::string& what) {
  const size_t scan = ScanStart(file);
  ASSERT_GT(scan, 0u) << what;
  ASSERT_GT(file.size(), scan + 64) << what;
  const size_t data = file.size() - 2 - scan;  // before EOI
  for (size_t cut = 0; cut <= data; cut += 1 + cut / 16) {
    std::vector<uint8_t> shorter(file.begin(), file.begin() + long(scan + cut));
    ExpectStbsPicture(shorter, what + " cut at " + std::to_string(cut));
  }
  const uint8_t kPatches[][2] = {{0xFF, 0xD0}, {0xFF, 0xD9}, {0xFF, 0x00}, {0xFF, 0xFF},
                                 {0x00, 0x00}, {0xFF, 0xC4}, {0x5A, 0xFF}, {0x00, 0x80}};
  for (size_t at = scan; at + 2 < file.size() - 2; at += 1 + (at - scan) / 8) {
    for (const auto& patch : kPatches) {
      std::vector<uint8_t> changed = file;
      changed[at] = patch[0];
      changed[at + 1] = patch[1];
      ExpectStbsPicture(changed, what + " bytes " + std::to_string(patch[0]) + "," +
                                     std::to_string(patch[1]) + " at " + std::to_string(at));
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

std::vector<uint8_t> Fixture(const std::string& name) {
  return ReadSourceFile("tests/stdplugin/fixtures/" + name);
}

}  // namespace

TEST(StbBaselineScan, SoundPicturesDecodeAsStbDecodesThem) {
  const struct {
    int w, h, quality;
    bool noise;
  } cases[] = {{1, 1, 90, false},    {7, 5, 50, true},      {16, 16, 100, true},
               {33, 17, 95, false},  {64, 48, 100, true},   {100, 75, 90, true},
               {129, 65, 75, true},  {240, 194, 90, false}, {256, 64, 5, true},
               {320, 240, 97, true}, {568, 426, 90, false}};
  for (const auto& c : cases) {
    const auto rgb = c.noise ? Noise(c.w, c.h, uint32_t(c.w * 31 + c.h)) : TestPattern(c.w, c.h);
    const auto file = MakeJpeg(rgb, c.w, c.h, c.quality);
    ExpectStbsPicture(
        file, std::to_string(c.w) + "x" + std::to_string(c.h) + " q" + std::to_string(c.quality));
  }
}

TEST(StbBaselineScan, DamagedDataDecodesAsStbDecodesIt) {
  const int w = 96, h = 64;
  for (int quality : {100, 60}) {
    const auto file = MakeJpeg(Noise(w, h, uint32_t(quality)), w, h, quality);
    ExpectStbsPictureDamaged(file, "q" + std::to_string(quality));
  }
}

// Made by cjpeg from a noisy picture: restart intervals of MCUs and of rows,
// and one scan per component (4:2:2 with restarts, 4:2:0 without).
TEST(StbBaselineScan, RestartsAndSeparateScansDecodeAsStbDecodesThem) {
  for (const char* name :
       {"restart-420-2mcu.jpg", "restart-444-row.jpg", "scans-422-restart.jpg", "scans-420.jpg"}) {
    const auto file = Fixture(name);
    ASSERT_FALSE(file.empty()) << name;
    ExpectStbsPicture(file, name);
    ExpectStbsPictureDamaged(file, name);
    if (HasFatalFailure()) return;
  }
}

TEST(StbBaselineScan, KeptDamagedJpegsDecodeAsStbDecodesThem) {
  for (const char* name :
       {"jpeg-dc-dequant-overflow", "jpeg-huffman-symbol-index", "jpeg-idct-overflow",
        "jpeg-negative-bit-count", "jpeg-restart-cut-short", "jpeg-progressive-restart-cut-short",
        "jpeg-progressive-dc-overflow", "jpeg-progressive-dc-zero-fill"}) {
    const std::vector<uint8_t> file = StdDecodeRegression(name);
    ASSERT_FALSE(file.empty()) << name;
    ExpectStbsPicture(file, name);
  }
}
