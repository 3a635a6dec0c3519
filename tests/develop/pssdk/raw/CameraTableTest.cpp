/*
 * Checks the camera table from both ends: names as cameras and readers write them must lead to the
 * right model, and each entry's own numbers must agree with one another. The fixtures are the
 * second source, compared with the table index by index, so a model added to one needs its
 * counterpart at the same position in the other. The last tests cover colour lookup in sensor
 * coordinates and the model made up for a size that is not in the table.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

#include "develop/pssdk/raw/CameraTable.h"
#include "tests/common/CameraFixtures.h"

namespace {

TEST(CameraTable, FindsEveryNameCamerasWrite) {
  for (const CameraFixture& camera : kCameraFixtures)
    for (const char* ciff : camera.ciffNames) {
      // A null ends a fixture's list of names before the array does.
      if (!ciff) break;
      const CameraModel* m = FindCameraModel(ciff);
      ASSERT_NE(m, nullptr) << ciff;
      EXPECT_STREQ(m->name, camera.model) << ciff;
    }
  // Readers that strip the make, other cases, trailing blanks.
  struct Case {
    const char* ciff;
    const char* model;
  } cases[] = {
      {"PowerShot G2", "PowerShot G2"},
      {"canon eos d30", "EOS D30"},
      {"Canon PowerShot S40  ", "PowerShot S40"},
  };
  for (const Case& c : cases) {
    const CameraModel* m = FindCameraModel(c.ciff);
    ASSERT_NE(m, nullptr) << c.ciff;
    EXPECT_STREQ(m->name, c.model) << c.ciff;
  }
}

TEST(CameraTable, EveryModelHasItsFixture) {
  unsigned count = 0;
  const CameraModel* models = CameraModels(&count);
  // This must stop the test on a mismatch, since the loop indexes the fixtures with the table's
  // count.
  ASSERT_EQ(count, std::size(kCameraFixtures));
  for (unsigned i = 0; i < count; ++i) {
    const CameraFixture& camera = kCameraFixtures[i];
    EXPECT_STREQ(models[i].name, camera.model);
    EXPECT_EQ(models[i].recordedWidth, camera.recordedWidth) << camera.model;
    EXPECT_EQ(models[i].recordedHeight, camera.recordedHeight) << camera.model;
    EXPECT_EQ(models[i].colours, camera.colours) << camera.model;
  }
}

// The list holds prefixes of real names and also "A500", which starts with the known "A50", so
// matching on a prefix in either direction fails here.
TEST(CameraTable, RejectsNearMisses) {
  for (const char* name :
       {"", "Canon", "Canon PowerShot", "Canon PowerShot A", "Canon PowerShot G3", "Canon EOS D60",
        "Canon PowerShot A500", "Nikon E990"})
    EXPECT_EQ(FindCameraModel(name), nullptr) << name;
  EXPECT_EQ(FindCameraModel(nullptr), nullptr);
}

TEST(CameraTable, EveryEntryIsConsistent) {
  unsigned count = 0;
  const CameraModel* models = CameraModels(&count);
  for (unsigned i = 0; i < count; ++i) {
    const CameraModel& m = models[i];
    SCOPED_TRACE(m.name);
    EXPECT_LE(m.crop.left + m.crop.width, m.rawWidth);
    EXPECT_LE(m.crop.top + m.crop.height, m.rawHeight);
    EXPECT_EQ(m.rawWidth % 8, 0u);
    EXPECT_LT(m.blackLevel, m.whiteLevel);
    EXPECT_EQ(std::strlen(m.colourNames), 4u);
    EXPECT_EQ(m.colours == 4, std::string(m.colourNames) == "GMCY");
    EXPECT_LE(m.huffmanTable, 2u);
    unsigned seen = 0;  // colour indices present in the 2 x 8 pattern
    for (uint32_t r = 0; r < 8; ++r)
      for (uint32_t c = 0; c < 2; ++c) seen |= 1u << CfaColourIndex(m, r, c);
    // Colour indices 0 to 2 set bits 1, 2 and 4, together 7; a fourth colour adds 8, giving 15.
    EXPECT_EQ(seen, m.colours == 4 ? 15u : 7u);
    int nonzero = 0;
    for (unsigned r = 0; r < m.colours; ++r)
      for (int c = 0; c < 3; ++c) nonzero += m.colourMatrix[r][c] != 0;
    EXPECT_GT(nonzero, 0);
    // Holds both ways: only entries with low bits reach the twelve-bit white level.
    EXPECT_EQ(m.encoding == RawEncoding::CanonCompressedLowBits, m.whiteLevel == 4095);
  }
}

TEST(CameraTable, RawPixelColoursFollowTheCrop) {
  const CameraModel& d30 = *FindCameraModel("EOS D30");  // crop at (48, 6): red there
  EXPECT_EQ(CfaColourIndexRaw(d30, 48, 6), 0u);
  EXPECT_EQ(CfaColourIndexRaw(d30, 49, 6), 1u);
  EXPECT_EQ(CfaColourIndexRaw(d30, 49, 7), 2u);
  const CameraModel& g1 = *FindCameraModel("PowerShot G1");  // crop at (4, 8)
  // Sixteen rows and four columns cover the 8 x 2 pattern twice each way. The raw lookup takes x
  // before y, the other row before column.
  for (uint32_t y = 8; y < 24; ++y)
    for (uint32_t x = 4; x < 8; ++x)
      EXPECT_EQ(CfaColourIndexRaw(g1, x, y), CfaColourIndex(g1, y - 8, x - 4));
}

TEST(CameraTable, GenericModelKeepsTheWholeFrameOfAnUnknownSize) {
  CameraModel m = GenericCameraModel(1000, 800);
  EXPECT_EQ(m.crop.left, 0u);
  EXPECT_EQ(m.crop.width, 1000u);
  EXPECT_EQ(m.crop.height, 800u);
  EXPECT_EQ(m.encoding, RawEncoding::CanonCompressed);
  EXPECT_EQ(m.whiteLevel, 1023);
}

}  // namespace
