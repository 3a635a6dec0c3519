/*
 * Checks the sRGB transfer curve in its three forms, the floating-point functions, the 65536-entry
 * table and the row encoder, and the matrices between camera and sRGB colour. The curve is tested
 * against its formula, the row encoder against the table, and the matrices by properties they must
 * have, such as keeping white white and undoing each other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "develop/pssdk/process/ColourMatrix.h"
#include "develop/pssdk/process/SrgbCurve.h"

using namespace crwprocess;

TEST(SrgbCurve, TablePoints) {
  const struct {
    double linear;
    int code;
  } cases[] = {{0.0, 0},   {0.0001, 0}, {0.0031308, 10}, {0.18, 118},
               {0.5, 188}, {0.9, 243},  {1.0, 255}};
  const uint8_t* table = SrgbTable16To8();
  for (const auto& c : cases) {
    // Rounds to the nearest index: 0.18 * 65535 = 11796.3 gives entry 11796, which must hold 118.
    const long index = std::lround(c.linear * 65535);
    EXPECT_EQ(table[index], c.code) << "linear " << c.linear << " (index " << index << ")";
  }
}

// The table is built from its steps only; every entry against the curve itself.
TEST(SrgbCurve, TableIsTheCurveAtEveryEntry) {
  const uint8_t* table = SrgbTable16To8();
  for (int i = 0; i < 65536; ++i) {
    const double v = i / 65535.0;
    // The formula is written out here rather than taken from SrgbEncode, so a mistake there cannot
    // hide one in the table.
    const double encoded = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    const long code = std::lround(255.0 * encoded);
    ASSERT_EQ(table[i], code) << "at " << i;
  }
}

TEST(SrgbCurve, BranchesMeetAtTheBoundary) {
  const double below = SrgbEncode(0.0031308);
  const double above = 1.055 * std::pow(0.0031308, 1 / 2.4) - 0.055;
  // The curve's published constants are rounded, so the linear and the power branch meet only
  // approximately; hence a tolerance instead of equality.
  EXPECT_NEAR(below, above, 1e-6);
  EXPECT_NEAR(SrgbDecode(0.04045), 0.04045 / 12.92, 1e-9);
}

TEST(SrgbCurve, DecodeUndoesEncodeAndTableIsMonotone) {
  for (int i = 0; i <= 100; ++i) {
    const double v = i / 100.0;
    EXPECT_NEAR(SrgbDecode(SrgbEncode(v)), v, 1e-9) << v;
  }
  const uint8_t* table = SrgbTable16To8();
  // Neighbours may be equal, as 65536 entries share 256 codes, but the table must never step down.
  for (int i = 1; i < 65536; ++i) ASSERT_LE(table[i - 1], table[i]) << "at " << i;
  // Input outside 0 to 1 is clamped rather than extrapolated.
  EXPECT_EQ(SrgbEncode(-0.5), 0.0);
  EXPECT_EQ(SrgbEncode(2.0), 1.0);
}

namespace {
// Adobe XYZ -> camera matrices (x 10000) as dcraw tables them.
const Matrix3 kEosD30 = {{{9805, -2689, -1312}, {-5803, 13064, 3068}, {-2438, 3075, 8775}}};
const Matrix3 kPowerShotG2 = {{{9087, -2693, -1049}, {-6715, 14382, 2537}, {-2291, 2819, 7790}}};
}  // namespace

TEST(ColourMatrix, CameraWhiteStaysSrgbWhite) {
  for (const Matrix3* m : {&kEosD30, &kPowerShotG2}) {
    const Matrix3 toSrgb = CameraToSrgb(*m);
    // Equal camera channels must give equal sRGB channels, which means that each row of the matrix
    // sums to 1.
    const auto white = Apply(toSrgb, {1.0, 1.0, 1.0});
    for (double v : white) EXPECT_NEAR(v, 1.0, 1e-12);
    const Matrix3 toCamera = SrgbToCamera(*m);
    // Going from sRGB to camera and back must change nothing, so the product is compared with the
    // identity.
    const Matrix3 identity = Multiply(toSrgb, toCamera);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(identity[r][c], r == c ? 1.0 : 0.0, 1e-12) << r << "," << c;
  }
}

TEST(ColourMatrix, D65MultipliersNeutraliseDaylight) {
  const auto mul = D65Multipliers(kEosD30);
  // The multipliers are scaled so that the smallest is 1 and no channel is turned down.
  EXPECT_DOUBLE_EQ(std::min({mul[0], mul[1], mul[2]}), 1.0);
  // Camera response to sRGB white (D65), white-balanced, is neutral.
  const Matrix3 scaled =
      Multiply(Matrix3{{{kEosD30[0][0] / 1e4, kEosD30[0][1] / 1e4, kEosD30[0][2] / 1e4},
                        {kEosD30[1][0] / 1e4, kEosD30[1][1] / 1e4, kEosD30[1][2] / 1e4},
                        {kEosD30[2][0] / 1e4, kEosD30[2][1] / 1e4, kEosD30[2][2] / 1e4}}},
               SrgbToXyz());
  const auto camera = Apply(scaled, {1.0, 1.0, 1.0});
  // Red and blue are each compared with green as a ratio, so the overall brightness of the
  // response does not matter.
  EXPECT_NEAR(camera[0] * mul[0] / (camera[1] * mul[1]), 1.0, 1e-12);
  EXPECT_NEAR(camera[2] * mul[2] / (camera[1] * mul[1]), 1.0, 1e-12);
}

TEST(ColourMatrix, SingularMatrixIsRefused) {
  // The second row is twice the first, so the determinant is 1 * 4 - 2 * 2 + 3 * 0 = 0 and there
  // is no inverse.
  const Matrix3 singular = {{{1, 2, 3}, {2, 4, 6}, {0, 0, 1}}};
  EXPECT_THROW(Invert(singular), std::domain_error);
}

// The row form (vector code where there is some) against the table value by value:
// negatives, values past the top, halves that round either way, at lengths around
// the vector width.
TEST(SrgbCurve, EncodedRowsAreTheTableValues) {
  const uint8_t* table = SrgbTable16To8();
  std::mt19937 rng(20261224);
  std::uniform_real_distribution<float> wide(-70000.0f, 140000.0f);
  std::uniform_int_distribution<int> code(0, 65535), kind(0, 3);
  for (int count = 1; count <= 40; ++count) {
    std::vector<float> planes[3];
    for (auto& plane : planes)
      for (int i = 0; i < count; ++i) {
        const int k = kind(rng);
        // Halves are exact in a float at this size, so they expose the rounding rule: 2.5 must go
        // up to entry 3, where rounding halves to even would pick 2. The quarter offsets are plain
        // values that round down.
        const float v = k == 0   ? wide(rng)
                        : k == 1 ? static_cast<float>(code(rng)) + 0.5f
                        : k == 2 ? static_cast<float>(code(rng)) - 0.5f
                                 : static_cast<float>(code(rng)) + 0.25f;
        plane.push_back(v);
      }
    std::vector<uint8_t> out(static_cast<size_t>(count) * 3);
    EncodeSrgbRow(planes[0].data(), planes[1].data(), planes[2].data(), out.data(), count);
    for (size_t i = 0; i < static_cast<size_t>(count); ++i)
      for (size_t c = 0; c < 3; ++c) {
        const float v = planes[c][i];
        // Adds a half and truncates. The limits are tested before the conversion so that the index
        // stays within the table: -70000 gives entry 0 and 140000 gives entry 65535.
        const int index = v + 0.5f <= 0.0f       ? 0
                          : v + 0.5f >= 65535.0f ? 65535
                                                 : static_cast<int>(v + 0.5f);
        ASSERT_EQ(out[i * 3 + c], table[index]) << "count " << count << " value " << v;
      }
  }
}
