/*
 * Checks how develop parameters for three-colour cameras are derived from a camera model and,
 * where given, a frame and as-shot multipliers. One made-up model is the base, and the tests alter
 * copies of it to take a source away or to break a precondition. Frames are filled with simple
 * values, so that the expected black level and multipliers can be worked out by hand.
 */
#include <gtest/gtest.h>

#include "develop/pssdk/process/CameraDevelopParams.h"

using namespace crwprocess;

namespace {
// An EOS D30-like model: RGGB from the visible top-left (dcraw filters 0x94949494
// count from the crop; "RGBG" names index 3 the second green).
CameraModel D30Like() {
  CameraModel m{};
  m.name = "test D30";
  m.rawWidth = 80;
  m.rawHeight = 60;
  m.crop = {8, 4, 64, 48};
  m.filters = 0xB4B4B4B4;  // row 0: R G, row 1: G(3) B
  m.colours = 3;
  m.colourNames = "RGBG";
  m.blackLevel = 128;
  m.whiteLevel = 4095;
  const int16_t matrix[3][3] = {{9805, -2689, -1312}, {-5803, 13064, 3068}, {-2438, 3075, 8775}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m.colourMatrix[r][c] = matrix[r][c];
  m.daylightWb[0] = 2.2f;
  m.daylightWb[1] = 1.0f;
  m.daylightWb[2] = 1.3f;
  m.daylightWb[3] = 1.0f;
  return m;
}
}  // namespace

TEST(CameraDevelopParams, GeometryLevelsAndPattern) {
  const CameraModel m = D30Like();
  const DevelopParams p = DevelopParamsFor(m);
  EXPECT_EQ(p.cropLeft, 8u);
  EXPECT_EQ(p.cropTop, 4u);
  EXPECT_EQ(p.cropWidth, 64u);
  EXPECT_EQ(p.cropHeight, 48u);
  EXPECT_EQ(p.black, 128);
  EXPECT_EQ(p.white, 4095);
  EXPECT_EQ(p.cfa[0][0], kRed);
  EXPECT_EQ(p.cfa[0][1], kGreen);
  EXPECT_EQ(p.cfa[1][0], kGreen);
  EXPECT_EQ(p.cfa[1][1], kBlue);
  // Equal camera channels must stay neutral in sRGB, which holds only if each row of the matrix
  // sums to 1.
  const auto white = Apply(p.cameraToSrgb, {1, 1, 1});
  for (double v : white) EXPECT_NEAR(v, 1.0, 1e-12);

  // An odd crop origin moves the pattern in frame coordinates.
  CameraModel shifted = m;
  // The crop still starts on red, now at frame column 7, row 4: even row, odd column, hence
  // cfa[0][1]. Blue lies one right and one down, at column 8, row 5, hence cfa[1][0].
  shifted.crop.left = 7;
  const DevelopParams q = DevelopParamsFor(shifted);
  EXPECT_EQ(q.cfa[0][1], kRed);
  EXPECT_EQ(q.cfa[1][0], kBlue);
}

TEST(CameraDevelopParams, WhiteBalanceChoice) {
  const CameraModel m = D30Like();
  CameraModel noDaylight = m;
  // Zeros mean that a source is absent: without daylight multipliers the matrix decides, and
  // without either only the frame is left.
  for (float& v : noDaylight.daylightWb) v = 0;
  CameraModel nothing = noDaylight;
  for (auto& row : nothing.colourMatrix)
    for (int16_t& v : row) v = 0;

  // Frame: green twice as bright as red, four times as bright as blue (over black).
  CfaImage frame(80, 60);
  for (uint32_t y = 0; y < 60; ++y)
    for (uint32_t x = 0; x < 80; ++x) {
      const unsigned c = CfaColourIndexRaw(m, x, y);
      // Masked columns sit exactly at black, so measuring them still gives 128. Over black the
      // colours are 500, 1000 and 250, so grey world gives 1000/500 = 2 for red and 1000/250 = 4
      // for blue. Index 3, the second green, takes the 1000 branch.
      const bool masked = x < m.crop.left;
      frame.at(x, y) = static_cast<uint16_t>(128 + (masked   ? 0
                                                    : c == 0 ? 500
                                                    : c == 2 ? 250
                                                             : 1000));
    }
  const std::array<double, 3> asShot = {1.8, 1.0, 1.6};
  const auto d65 =
      D65Multipliers({{{9805, -2689, -1312}, {-5803, 13064, 3068}, {-2438, 3075, 8775}}});

  const struct {
    const char* what;
    const CameraModel* model;
    const std::array<double, 3>* asShot;
    std::array<double, 3> expected;
  } cases[] = {
      {"as shot first", &m, &asShot, asShot},
      {"then daylight", &m, nullptr, {2.2, 1.0, 1.3}},
      {"then D65 from the matrix", &noDaylight, nullptr, d65},
      {"then grey world", &nothing, nullptr, {2.0, 1.0, 4.0}},
  };
  for (const auto& c : cases) {
    const DevelopParams p = DevelopParamsFor(*c.model, &frame, c.asShot);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(p.whiteBalance[i], c.expected[i], 1e-6) << c.what << " channel " << i;
  }
}

TEST(CameraDevelopParams, BlackFromMaskedColumns) {
  const CameraModel m = D30Like();
  CfaImage frame(80, 60);
  for (auto& v : frame.pixels) v = 2000;
  // The two outermost columns must not count: with their 900s the mean would be about 324. Columns
  // 2 to 7 alone give 131.5, rounded up to 132.
  for (uint32_t y = 0; y < 60; ++y)
    for (uint32_t x = 0; x < 8; ++x)
      frame.at(x, y) = static_cast<uint16_t>(x < 2 ? 900 : 131 + (x & 1));  // mean 131.5
  EXPECT_EQ(DevelopParamsFor(m, &frame).black, 132);
  EXPECT_EQ(DevelopParamsFor(m).black, 128);

  CameraModel noBorder = m;
  // Without masked columns there is nothing to measure, so the model's nominal level stands even
  // though a frame is passed.
  noBorder.crop = {0, 0, 80, 60};
  EXPECT_EQ(DevelopParamsFor(noBorder, &frame).black, 128);
}

TEST(CameraDevelopParams, RefusesComplementarySensors) {
  CameraModel m = D30Like();
  m.colours = 4;
  m.colourNames = "GMCY";
  EXPECT_THROW(DevelopParamsFor(m), std::invalid_argument);
}
