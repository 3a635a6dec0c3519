/*
 * Checks the conversion of 16-bit camera planes to interleaved 8-bit sRGB and to planar Lab. A
 * table of known pixels pins the sRGB values. Seeded random rows then show that converting a row
 * in one call gives the same values as converting its pixels one at a time, whatever the length.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "develop/pssdk/process/CielabConverter.h"
#include "develop/pssdk/process/ColourConverter.h"

using namespace crwprocess;

namespace {
// With this matrix the channels pass through unmixed, so those cases test only the transfer curve:
// 11796 / 65535 is 0.18, which encodes to 118.
const Matrix3 kIdentity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
const Matrix3 kEosD30 = {{{9805, -2689, -1312}, {-5803, 13064, 3068}, {-2438, 3075, 8775}}};
}  // namespace

TEST(ColourConverter, Pixels) {
  const Matrix3 d30 = CameraToSrgb(kEosD30);
  const struct {
    const char* what;
    const Matrix3* matrix;
    uint16_t camera[3];
    uint8_t srgb[3];
  } cases[] = {
      {"black", &kIdentity, {0, 0, 0}, {0, 0, 0}},
      {"white", &kIdentity, {65535, 65535, 65535}, {255, 255, 255}},
      {"18% grey", &kIdentity, {11796, 11796, 11796}, {118, 118, 118}},
      {"primaries pass", &kIdentity, {65535, 0, 11796}, {255, 0, 118}},
      {"camera white is white", &d30, {65535, 65535, 65535}, {255, 255, 255}},
      {"camera grey is grey", &d30, {11796, 11796, 11796}, {118, 118, 118}},
      // Pure camera green lies outside sRGB: red and blue go negative and clip to 0.
      {"out of gamut clips", &d30, {0, 65535, 0}, {0, 255, 0}},
  };
  for (const auto& c : cases) {
    // The converter takes three separate planes and writes interleaved bytes, so a single pixel is
    // three one-element planes with a count of 1.
    const ColourConverter converter(*c.matrix);
    uint8_t out[3];
    converter.ConvertRow(&c.camera[0], &c.camera[1], &c.camera[2], out, 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], c.srgb[i]) << c.what << " channel " << i;
  }
}

namespace {
// Lengths around the vector width and the row loops' chunks of 64.
std::vector<int> RowLengths() {
  std::vector<int> counts;
  for (int count = 1; count <= 40; ++count) counts.push_back(count);
  // Either side of one and two chunks, plus remainders of 7 and 8: 71 = 64 + 7, 72 = 64 + 8, 136 =
  // 2 * 64 + 8.
  for (int count : {63, 64, 65, 71, 72, 127, 128, 129, 135, 136, 200}) counts.push_back(count);
  return counts;
}

// Values stuck at the ends of the range, or anywhere in it.
std::vector<uint16_t> RandomPlane(std::mt19937& rng, int count) {
  std::uniform_int_distribution<int> value(0, 65535), kind(0, 4);
  std::vector<uint16_t> plane;
  for (int i = 0; i < count; ++i) {
    // One value in five is forced to 0 and one in five to 65535; a uniform draw alone would hardly
    // ever hit the ends, where clipping happens.
    const int k = kind(rng);
    plane.push_back(static_cast<uint16_t>(k == 0 ? 0 : k == 1 ? 65535 : value(rng)));
  }
  return plane;
}
}  // namespace

// The row form (vector code where there is some) against the single pixel one.
TEST(ColourConverter, RowsAreThePixels) {
  const ColourConverter converter(CameraToSrgb(kEosD30));
  // The fixed seed makes a failure repeat on the next run.
  std::mt19937 rng(20261225);
  for (int count : RowLengths()) {
    std::vector<uint16_t> planes[3];
    for (auto& plane : planes) plane = RandomPlane(rng, count);
    std::vector<uint8_t> row(static_cast<size_t>(count) * 3);
    converter.ConvertRow(planes[0].data(), planes[1].data(), planes[2].data(), row.data(), count);
    for (size_t i = 0; i < planes[0].size(); ++i) {
      uint8_t pixel[3];
      // A count of 1 leaves no room for a group of pixels, so this call serves as the reference
      // for the long row.
      converter.ConvertRow(&planes[0][i], &planes[1][i], &planes[2][i], pixel, 1);
      for (size_t c = 0; c < 3; ++c)
        ASSERT_EQ(row[3 * i + c], pixel[c])
            << "count " << count << " pixel " << i << " channel " << c;
    }
  }
}

TEST(CielabConverter, RowsAreThePixels) {
  const CielabConverter converter(CameraToSrgb(kEosD30));
  std::mt19937 rng(20261224);
  for (int count : RowLengths()) {
    std::vector<uint16_t> planes[3];
    for (auto& plane : planes) plane = RandomPlane(rng, count);
    std::vector<int16_t> l(static_cast<size_t>(count)), a(l.size()), b(l.size());
    converter.ConvertRow(planes[0].data(), planes[1].data(), planes[2].data(), l.data(), a.data(),
                         b.data(), count);
    for (size_t i = 0; i < l.size(); ++i) {
      // Here the reference is a separate single-pixel method, so a change to its arithmetic must
      // be matched in the row form to the last bit.
      const Lab16 lab = converter.Convert(planes[0][i], planes[1][i], planes[2][i]);
      ASSERT_EQ(l[i], lab.l) << "count " << count << " pixel " << i;
      ASSERT_EQ(a[i], lab.a) << "count " << count << " pixel " << i;
      ASSERT_EQ(b[i], lab.b) << "count " << count << " pixel " << i;
    }
  }
}
