// The portable end of the plug-in's road: the metadata's fractions and date
// from property values, and the development road's packed DIB from a picture
// size. Any float, any time, any size: fractions within their bounds, dates
// in their fixed form, sizes that either fit the block or are refused.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/RationalSearch.h"
#include "core/ShootingDate.h"
#include "fuzz/FuzzTarget.h"
#include "imagelib/PackedDibLayout.h"

namespace {

constexpr uint64_t kMaxBlockBytes = 0x7FFFFFFF;
// Pictures larger than this are checked for their sizes only.
constexpr uint64_t kMaxFilledPixels = 1u << 16;

uint32_t U32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}

void CheckRational(float x) {
  Rational r = FloatToRational(x);
  if (x == 0 || x != x) {
    FUZZ_CHECK(r.numerator == 0 && r.denominator == 1);
    return;
  }
  FUZZ_CHECK(r.numerator >= 1 && r.denominator >= 1);
  FUZZ_CHECK(uint64_t(r.numerator) + r.denominator <= 499);
}

void CheckDate(uint32_t seconds) {
  char text[20];
  std::memset(text, 'x', sizeof text);
  FormatShootingDate(seconds, text);
  size_t length = strnlen(text, sizeof text);
  FUZZ_CHECK(length < sizeof text);
  if (length == 0) return;
  FUZZ_CHECK(length == 19);
  for (size_t i = 0; i < length; ++i) {
    bool separator = i == 4 || i == 7 || i == 10 || i == 13 || i == 16;
    FUZZ_CHECK(separator ? (text[i] == ':' || text[i] == ' ')
                         : std::isdigit(uint8_t(text[i])) != 0);
  }
}

void CheckDib(uint32_t width, uint32_t height, const uint8_t* fill, size_t fillSize) {
  DevelopedSizes sizes;
  if (!ComputeDevelopedSizes(width, height, kMaxBlockBytes, &sizes)) return;
  // With no rows the stride of an overlong row is never used.
  if (height > 0) FUZZ_CHECK(sizes.stride == DibStride(24, width));
  FUZZ_CHECK(uint64_t(sizes.rgbBytes) == uint64_t(width) * height * 3);
  FUZZ_CHECK(uint64_t(sizes.blockBytes) == kDibHeaderSize + uint64_t(sizes.stride) * height);
  if (uint64_t(width ? width : 1) * (height ? height : 1) > kMaxFilledPixels) return;
  std::vector<uint8_t> rgb(sizes.rgbBytes);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = fillSize ? fill[i % fillSize] : uint8_t(i);
  std::vector<uint8_t> block(sizes.blockBytes);
  WriteRgbDibHeader(block.data(), width, height);
  StoreRowsBottomUp(rgb.data(), width, height, sizes.stride, block.data() + kDibHeaderSize);
  std::vector<uint8_t> inPlace(sizes.blockBytes - kDibHeaderSize);
  if (!rgb.empty()) std::memcpy(inPlace.data(), rgb.data(), rgb.size());
  ArrangeRowsBottomUp(inPlace.data(), width, height, sizes.stride);
  FUZZ_CHECK(std::equal(inPlace.begin(), inPlace.end(), block.begin() + kDibHeaderSize));
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = block.data() + kDibHeaderSize + size_t(height - 1 - y) * sizes.stride;
    const uint8_t* source = rgb.data() + size_t(y) * width * 3;
    for (uint32_t x = 0; x < width; ++x)
      FUZZ_CHECK(row[3 * x] == source[3 * x + 2] && row[3 * x + 2] == source[3 * x]);
    for (uint32_t pad = width * 3; pad < sizes.stride; ++pad) FUZZ_CHECK(row[pad] == 0);
  }
}

}  // namespace

int FuzzCoreOutput(const uint8_t* data, size_t size) {
  if (size < 16) return 0;
  float aperture;
  std::memcpy(&aperture, data, sizeof aperture);
  CheckRational(aperture);
  CheckDate(U32(data + 4));
  CheckDib(U32(data + 8), U32(data + 12), data + 16, size - 16);
  return 0;
}

KORVID_FUZZ_REGISTER(core_output, FuzzCoreOutput)
