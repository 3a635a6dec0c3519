// Every camera's file as the camera writes it, with the frame it records:
// exiftool, dcraw and LibRaw read it as that camera with that frame, and our
// development shows dcraw's at the centre of dcraw's developed area, with the
// same colour balance and the same content. Cameras that wrote no CRW files
// are unknown to dcraw; their developments are held against the scene the
// file was made from. Native builds only.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>

#include "develop/pssdk/psPictureArray.h"
#include "develop/pssdk/pslImageMemoryStream.h"
#include "develop/pssdk/raw/CameraTable.h"
#include "tests/common/CameraFixtures.h"
#include "tests/common/PictureCompare.h"
#include "tests/develop/pssdk/OracleTools.h"
#include "tests/develop/pssdk/PssdkFixtures.h"

#ifndef _WIN32

namespace {

bool ReadSize(const std::string& text, unsigned* w, unsigned* h) {
  return std::sscanf(text.c_str(), "%u x %u", w, h) == 2;
}

// "Label: value" lines, as raw-identify -v prints them like dcraw.
std::string Line(const std::string& text, const std::string& label) {
  size_t at = text.find("\n" + label + ":");
  if (at == std::string::npos) return "";
  size_t start = text.find_first_not_of(' ', at + label.size() + 2);
  size_t end = text.find('\n', start);
  return text.substr(start, end - start);
}

// R/G and B/G over the smooth regions of `scene` (patches and gradients), with the
// picture's top-left at (left, top) of the scene. Over the whole picture the means
// also depend on how each developer renders the lines and text at the sensor's limit.
std::array<double, 2> SmoothBalance(const RgbPicture& p, int left, int top,
                                    const crwprocess::SyntheticScene& scene) {
  double sum[3] = {0, 0, 0};
  for (const auto& r : scene.regions) {
    if (!r.smooth) continue;
    for (int y = int(r.top); y < int(r.top + r.height); ++y)
      for (int x = int(r.left); x < int(r.left + r.width); ++x) {
        const int px = x - left, py = y - top;
        if (px < 0 || py < 0 || px >= int(p.width) || py >= int(p.height)) continue;
        for (int c = 0; c < 3; ++c) sum[c] += p.at(px, py, c);
      }
  }
  return {sum[0] / sum[1], sum[2] / sum[1]};
}

}  // namespace

TEST(CameraFrames, EveryCameraDevelopsItsRecordedFrameAsDcrawDoes) {
  if (!Have("exiftool") || !Have("dcraw") || !Have("raw-identify"))
    GTEST_SKIP() << "exiftool, dcraw or raw-identify missing";
  ASSERT_EQ(std::size(kCameraFixtures), SupportedModels().size());
  for (const CameraFixture& camera : kCameraFixtures) {
    SCOPED_TRACE(camera.model);
    CrwSpec spec;
    spec.model = camera.model;  // everything else as the camera writes it
    ScratchFolder folder("frames");
    const std::string path = (folder.path() / SampleFileName(camera.model)).string();
    WriteBytes(path, GenerateCrw(spec));

    // The three readers: the camera's name and its recorded frame (the
    // embedded JPEG is a quarter of it per side).
    auto exif = ParseExiftoolJson(RunCommand("exiftool -j -n '" + path + "' 2>/dev/null"))[path];
    EXPECT_EQ(exif["Model"], std::string("Canon ") + camera.model);
    EXPECT_EQ(exif["ImageWidth"], std::to_string(camera.recordedWidth));
    EXPECT_EQ(exif["ImageHeight"], std::to_string(camera.recordedHeight));
    const std::string thumb = std::to_string((camera.recordedWidth + 3) / 4) + " x " +
                              std::to_string((camera.recordedHeight + 3) / 4);
    auto dcraw = ParseDcraw(RunCommand("dcraw -i -v '" + path + "' 2>&1"));
    EXPECT_EQ(dcraw["Camera"], std::string("Canon ") + camera.model);
    EXPECT_EQ(dcraw["Thumb size"], thumb);
    const std::string libraw = "\n" + RunCommand("raw-identify -v '" + path + "' 2>&1");
    EXPECT_NE(Line(libraw, "Camera").find(std::string("Canon ") + camera.model), std::string::npos)
        << libraw;
    EXPECT_EQ(Line(libraw, "Thumb size"), thumb);
    // dcraw and LibRaw know the geometry of the cameras that wrote CRW files;
    // for the others they guess, so there the scene itself is the reference.
    const CameraModel& model = *FindCameraModel(camera.model);
    unsigned areaWidth = model.crop.width, areaHeight = model.crop.height;
    if (model.wroteCrw) {
      unsigned librawWidth = 0, librawHeight = 0;
      ASSERT_TRUE(ReadSize(dcraw["Image size"], &areaWidth, &areaHeight)) << dcraw["Image size"];
      ASSERT_TRUE(ReadSize(Line(libraw, "Image size"), &librawWidth, &librawHeight));
      EXPECT_EQ(librawWidth, areaWidth);
      EXPECT_EQ(librawHeight, areaHeight);
    }

    // We report the recorded frame where it fits in the developed area, else the area.
    psPictureArray pictures(psHost(), folder.str().c_str(), 1);
    ASSERT_EQ(pictures.Count(), 1u);
    psFullViewFile& view = pictures.First().FullViewFiles().At(0);
    const psFullViewProps& props = view.GetFullViewProps();
    const bool fits = camera.recordedWidth <= areaWidth && camera.recordedHeight <= areaHeight;
    EXPECT_EQ(props.width, fits ? camera.recordedWidth : areaWidth);
    EXPECT_EQ(props.height, fits ? camera.recordedHeight : areaHeight);
    pslImageMemoryStream ours;
    ours.SetRequestFlags(pslImageStream::kPixels | pslImageStream::kRaw);
    view.Develop(ours);
    ASSERT_EQ(ours.Length(), size_t(props.width) * props.height * 3);

    uint32_t w = areaWidth, h = areaHeight;
    std::vector<uint8_t> theirs;
    if (model.wroteCrw) {
      ASSERT_TRUE(
          ParsePpm(RunCommand("dcraw -c -j -w -W -g 2.4 12.92 '" + path + "'"), &w, &h, &theirs));
      ASSERT_EQ(w, areaWidth);
      ASSERT_EQ(h, areaHeight);
    } else {
      theirs = crwprocess::MakeSyntheticScene(w, h).rgb;
    }
    const RgbPicture whole{theirs.data(), w, h}, part{ours.Data(), props.width, props.height};
    const int cx = int(w - props.width) / 2, cy = int(h - props.height) / 2;
    const Placement at = BestPlacement(whole, part, cx, cy, 3);
    EXPECT_LE(std::abs(at.dx - cx), 1)
        << "found at " << at.dx << "," << at.dy << ", centre " << cx << "," << cy;
    EXPECT_LE(std::abs(at.dy - cy), 1)
        << "found at " << at.dx << "," << at.dy << ", centre " << cx << "," << cy;

    const auto ourBalance = ColourBalance(part, 0, 0, int(part.width), int(part.height));
    const auto theirBalance =
        ColourBalance(whole, cx, cy, cx + int(part.width), cy + int(part.height));
    EXPECT_NEAR(ourBalance[0] / theirBalance[0], 1.0, 0.03)
        << "R/G " << ourBalance[0] << " vs " << theirBalance[0];
    EXPECT_NEAR(ourBalance[1] / theirBalance[1], 1.0, 0.03)
        << "B/G " << ourBalance[1] << " vs " << theirBalance[1];
    const double correlation = BlockCorrelation(whole, part, cx, cy);
    EXPECT_GE(correlation, 0.99);
    std::printf(
        "%s: frame %ux%u in %ux%u at %d,%d (best %d,%d), R/G %.3f/%.3f, B/G %.3f/%.3f, correlation "
        "%.4f\n",
        camera.model, props.width, props.height, w, h, cx, cy, at.dx, at.dy, ourBalance[0],
        theirBalance[0], ourBalance[1], theirBalance[1], correlation);
  }
}

// As-shot levels far from daylight, in each of the records cameras keep them
// in (0x102C older and newer layouts, 0x10A9 in the set of the camera's white
// balance setting): our balance follows the file as dcraw -w reads it, and
// the tint shows against a daylight file.
TEST(CameraFrames, AsShotBalanceComesFromTheFileAsDcrawReadsIt) {
  if (!Have("dcraw")) GTEST_SKIP() << "dcraw missing";
  // The D30 twice: its colour balance table read in the set of the camera's
  // setting (auto, and tungsten).
  const struct {
    const char* name;
    int whiteBalanceMode;
  } cases[] = {{"PowerShot G2", 0}, {"PowerShot G1", 0}, {"EOS D30", 0}, {"EOS D30", 4}};
  for (const auto& c : cases) {
    const char* name = c.name;
    SCOPED_TRACE(name + std::string(" white balance setting ") +
                 std::to_string(c.whiteBalanceMode));
    const CameraModel& m = *FindCameraModel(name);
    std::array<double, 2> balance[2];
    for (int tinted = 0; tinted < 2; ++tinted) {
      CrwSpec spec;
      spec.model = name;
      spec.withJpeg = false;
      spec.whiteBalanceMode = c.whiteBalanceMode;
      if (tinted) {
        const int slotColour[4] = {0, 1, 3,
                                   2};  // R G G B slots; four-colour cameras put indices there
        const double tint[4] = {1.6, 1.0, 1.0, 0.6};
        for (int slot = 0; slot < 4; ++slot) {
          const float daylight = m.daylightWb[m.colours == 4 ? slotColour[slot]
                                              : slot == 3    ? 2
                                              : slot == 2    ? 1
                                                             : slot];
          spec.whiteBalance[slot] = uint16_t(std::lround(daylight * 1024 * tint[slot]));
        }
      }
      ScratchFolder folder("balance");
      const std::string path = (folder.path() / "p.crw").string();
      WriteBytes(path, GenerateCrw(spec));
      psPictureArray pictures(psHost(), folder.str().c_str(), 1);
      ASSERT_EQ(pictures.Count(), 1u);
      psFullViewFile& view = pictures.First().FullViewFiles().At(0);
      EXPECT_TRUE(view.HasAsShotBalance());
      const psFullViewProps& props = view.GetFullViewProps();
      pslImageMemoryStream ours;
      ours.SetRequestFlags(pslImageStream::kPixels | pslImageStream::kRaw);
      view.Develop(ours);
      uint32_t w = 0, h = 0;
      std::vector<uint8_t> theirs;
      ASSERT_TRUE(
          ParsePpm(RunCommand("dcraw -c -j -w -W -g 2.4 12.92 '" + path + "'"), &w, &h, &theirs));
      const RgbPicture whole{theirs.data(), w, h}, part{ours.Data(), props.width, props.height};
      const int cx = int(w - props.width) / 2, cy = int(h - props.height) / 2;
      const crwprocess::SyntheticScene scene = crwprocess::MakeSyntheticScene(w, h);
      balance[tinted] = SmoothBalance(part, cx, cy, scene);
      const auto theirBalance = SmoothBalance(whole, 0, 0, scene);
      EXPECT_NEAR(balance[tinted][0] / theirBalance[0], 1.0, 0.01)
          << "R/G " << balance[tinted][0] << " vs " << theirBalance[0];
      EXPECT_NEAR(balance[tinted][1] / theirBalance[1], 1.0, 0.01)
          << "B/G " << balance[tinted][1] << " vs " << theirBalance[1];
    }
    std::printf("%s: daylight R/G %.3f B/G %.3f, tinted R/G %.3f B/G %.3f\n", name, balance[0][0],
                balance[0][1], balance[1][0], balance[1][1]);
    // Blue down to 0.6 of daylight shows most (red rises into the highlights' clipping).
    EXPECT_LT(balance[1][1] / balance[0][1], 0.9) << "the tint does not show";
  }
}

TEST(CameraFrames, AFileWithoutLevelsSaysSo) {
  CrwSpec spec;
  spec.model = "PowerShot G2";
  spec.withLevels = false;
  spec.withJpeg = false;
  ScratchFolder folder("no_levels");
  WriteBytes(folder.path() / "p.crw", GenerateCrw(spec));
  psPictureArray pictures(psHost(), folder.str().c_str(), 1);
  ASSERT_EQ(pictures.Count(), 1u);
  EXPECT_FALSE(pictures.First().FullViewFiles().At(0).HasAsShotBalance());
}

#endif
