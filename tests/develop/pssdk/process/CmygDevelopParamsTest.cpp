/*
 * Checks the colour matrices and develop parameters of four-colour cameras against the camera
 * table. The matrix tests go over each four-colour model and rely on properties that must hold
 * whatever its numbers are. The parameter tests compare the derived values with the table entry,
 * then let a frame and as-shot multipliers override them, and end with models that must be
 * refused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "develop/pssdk/process/CmygDevelopParams.h"
#include "develop/pssdk/raw/CameraTable.h"
#include "tests/common/CameraFixtures.h"
#include "tests/common/TableCameras.h"

using namespace crwprocess;

namespace {
// Copies all four rows, one for each filter colour, and keeps the table's integer scale.
Matrix43 XyzToCamera(const CameraModel& m) {
  Matrix43 out{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) out[r][c] = m.colourMatrix[r][c];
  return out;
}
}  // namespace

TEST(QuadColourMatrix, InverseUndoesTheForwardMatrixAndKeepsWhite) {
  const auto fourColour = std::count_if(std::begin(kCameraFixtures), std::end(kCameraFixtures),
                                        [](const CameraFixture& c) { return c.colours == 4; });
  // Guards the loops over this list: if it came back empty or short, they would pass without
  // testing the absent models.
  ASSERT_EQ(FourColourModels().size(), size_t(fourColour));
  for (const CameraModel* m : FourColourModels()) {
    SCOPED_TRACE(m->name);
    const Matrix43 forward = SrgbToQuadCamera(XyzToCamera(*m));
    const Matrix34 back = QuadCameraToSrgb(XyzToCamera(*m));
    for (int i = 0; i < 3; ++i) {
      double white = 0;
      for (int k = 0; k < 4; ++k) white += back[i][k];
      EXPECT_NEAR(white, 1.0, 1e-9);
      for (int j = 0; j < 3; ++j) {
        double v = 0;
        // The product is taken in this order because only back times forward can be the identity.
        // The other way round gives a 4x4 matrix of rank 3 at most.
        for (int k = 0; k < 4; ++k) v += back[i][k] * forward[k][j];
        EXPECT_NEAR(v, i == j ? 1.0 : 0.0, 1e-9);
      }
    }
  }
}

TEST(QuadColourMatrix, DaylightMultipliersOfTheTableFollowFromTheMatrix) {
  for (const CameraModel* m : FourColourModels()) {
    const std::array<double, 4> d65 = QuadD65Multipliers(XyzToCamera(*m));
    // The table's are normalised to green (index 0), ours to the smallest.
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(d65[c] / d65[0], m->daylightWb[c], 0.002) << m->name << " colour " << c;
  }
}

TEST(CmygDevelopParams, FromTheCameraTable) {
  for (const CameraModel* m : FourColourModels()) {
    SCOPED_TRACE(m->name);
    const CmygDevelopParams p = CmygDevelopParamsFor(*m);
    EXPECT_EQ(p.cropLeft, m->crop.left);
    EXPECT_EQ(p.cropWidth, m->crop.width);
    EXPECT_EQ(p.black, m->blackLevel);
    EXPECT_EQ(p.white, m->whiteLevel);
    // Eight rows cover the longest period among these layouts; shorter ones simply repeat within
    // them.
    for (uint32_t r = 0; r < 8; ++r)
      for (uint32_t c = 0; c < 2; ++c) EXPECT_EQ(p.pattern[r][c], CfaColourIndex(*m, r, c));
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(float(p.whiteBalance[c]), m->daylightWb[c]);
    EXPECT_NO_THROW(ValidateCmygDevelopParams(p, m->rawWidth, m->rawHeight));
  }
  // Periods of the layouts: A5 4 rows, A50 and Pro70 8, G1 and Pro90 IS 2.
  const struct {
    const char* model;
    unsigned period;
  } periods[] = {{"PowerShot A5", 4},
                 {"PowerShot A50", 8},
                 {"PowerShot Pro70", 8},
                 {"PowerShot G1", 2},
                 {"PowerShot Pro90 IS", 2}};
  // The lookup result is dereferenced directly, so each name listed must exist in the table.
  for (const auto& c : periods)
    EXPECT_EQ(PatternPeriod(CmygDevelopParamsFor(*FindCameraModel(c.model))), c.period) << c.model;
}

TEST(CmygDevelopParams, AsShotBalanceAndMeasuredBlack) {
  const CameraModel& g1 = *FindCameraModel("PowerShot G1");
  const std::array<double, 4> asShot = {1.0, 0.8, 0.55, 0.7};
  CfaImage frame(g1.rawWidth, g1.rawHeight);
  for (uint16_t& v : frame.pixels) v = 40;  // masked columns at 40, not the nominal 32
  const CmygDevelopParams p = CmygDevelopParamsFor(g1, &frame, &asShot);
  // Exact equality: usable as-shot multipliers are passed through without rescaling, though their
  // smallest is 0.55 and not 1.
  EXPECT_EQ(p.whiteBalance, asShot);
  EXPECT_EQ(p.black, 40);
  // One zero makes the whole set unusable, so the table's daylight multipliers apply. Index 1 is
  // checked because that is where the zero would show.
  const std::array<double, 4> unusable = {1.0, 0.0, 0.5, 0.7};
  EXPECT_FLOAT_EQ(float(CmygDevelopParamsFor(g1, nullptr, &unusable).whiteBalance[1]),
                  g1.daylightWb[1]);
}

TEST(CmygDevelopParams, RefusesModelsItCannotDevelop) {
  EXPECT_THROW(CmygDevelopParamsFor(*FindCameraModel("PowerShot G2")), std::invalid_argument);
  // Works on a copy, leaving the table entry intact. The daylight multipliers remain, yet they
  // cannot replace the matrix needed for the conversion to sRGB.
  CameraModel noMatrix = *FindCameraModel("PowerShot G1");
  for (auto& row : noMatrix.colourMatrix)
    for (int16_t& v : row) v = 0;
  EXPECT_THROW(CmygDevelopParamsFor(noMatrix), std::invalid_argument);
}
