// Our files as independent readers see them: exiftool and dcraw must agree
// with the SDK stand-in on model, size, owner, firmware, date, aperture and
// flash. Native builds only (the tools are Linux programs).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <sstream>

#include "tools/crwgen/SyntheticScene.h"
#include "develop/pssdk/psPictureArray.h"
#include "develop/pssdk/pslImageMemoryStream.h"
#include "develop/pssdk/raw/CameraTable.h"
#include "tests/develop/pssdk/OracleTools.h"
#include "tests/develop/pssdk/PssdkFixtures.h"

#ifndef _WIN32

namespace {

std::string UtcText(uint32_t t) {
  time_t tt = time_t(t);
  struct tm tm;
  gmtime_r(&tt, &tm);
  char buf[32];
  strftime(buf, sizeof buf, "%Y:%m:%d %H:%M:%S", &tm);
  return buf;
}

TEST(Oracle, ExiftoolAndDcrawReadWhatTheSdkReads) {
  if (!Have("exiftool") || !Have("dcraw")) GTEST_SKIP() << "exiftool or dcraw missing";
  ScratchFolder folder("oracle");
  std::vector<std::string> names;
  int n = 0;
  for (const CameraModel* m : SampleModels()) {
    for (ByteView::Order order : {ByteView::Order::Little, ByteView::Order::Big}) {
      CrwSpec spec;
      spec.model = m->name;
      spec.order = order;
      spec.owner = "Owner " + std::to_string(n);
      spec.firmware = "Firmware Version 1." + std::to_string(n);
      spec.time = 1041422400 + uint32_t(n) * 86461;
      const float stops[] = {2.8f, 5.6f, 7.1f, 4.0f, 11.0f};
      spec.aperture = stops[n % 5];
      spec.flash = n % 2 == 0;
      std::string name =
          (order == ByteView::Order::Little ? "II_" : "MM_") + SampleFileName(m->name);
      WriteBytes(folder.path() / name, GenerateCrw(spec));
      names.push_back(name);
      ++n;
    }
  }
  ASSERT_FALSE(names.empty());
  auto exif = ParseExiftoolJson(RunCommand("exiftool -j -n '" + folder.str() + "' 2>/dev/null"));

  psPictureArray pictures(psHost(), folder.str().c_str(), 1);
  ASSERT_EQ(pictures.Count(), names.size());
  for (uint32_t i = 0; i < pictures.Count(); ++i) {
    psPicture& pic = pictures.At(i);
    const std::string path = pic.Path().string();
    SCOPED_TRACE(path);
    ASSERT_TRUE(exif.count(path)) << "exiftool did not list the file";
    auto& e = exif[path];
    const psFullViewProps& view = pic.FullViewFiles().At(0).GetFullViewProps();
    const psPictureProps& pp = pic.GetPictureProps();
    const psShotProps& shot = pic.GetShotProps();
    auto d = ParseDcraw(RunCommand("TZ=UTC dcraw -i -v '" + path + "' 2>&1"));
    EXPECT_EQ(e["Make"], "Canon");
    EXPECT_EQ(e["Model"], view.model);
    // exiftool reads the recorded frame, dcraw the developed area; the frame
    // is reported when it fits in that area, else the area.
    unsigned areaWidth = 0, areaHeight = 0;
    ASSERT_EQ(2, std::sscanf(d["Image size"].c_str(), "%u x %u", &areaWidth, &areaHeight))
        << d["Image size"];
    const unsigned frameWidth = unsigned(std::stoul(e["ImageWidth"])),
                   frameHeight = unsigned(std::stoul(e["ImageHeight"]));
    const bool fits = frameWidth <= areaWidth && frameHeight <= areaHeight;
    EXPECT_EQ(view.width, fits ? frameWidth : areaWidth);
    EXPECT_EQ(view.height, fits ? frameHeight : areaHeight);
    EXPECT_EQ(e["OwnerName"], pp.owner);
    EXPECT_EQ(e["CanonFirmwareVersion"], pp.firmware);
    EXPECT_EQ(e["DateTimeOriginal"], UtcText(pp.time));
    // exiftool gives the exact APEX value (5.657), we the marked stop (5.6).
    EXPECT_NEAR(std::stod(e["FNumber"]), shot.aperture, shot.aperture * 0.03);
    EXPECT_EQ(e["FlashActivity"], shot.flash != 0 ? "1" : "0");

    EXPECT_EQ(d["Camera"], view.model);
    EXPECT_EQ(d["Owner"], pp.owner);
    time_t t = time_t(pp.time);
    struct tm tm;
    gmtime_r(&t, &tm);
    char stamp[64];
    strftime(stamp, sizeof stamp, "%a %b %e %H:%M:%S %Y", &tm);
    EXPECT_EQ(d["Timestamp"], stamp);
    double dcrawAperture = 0;
    std::sscanf(d["Aperture"].c_str(), "f/%lf", &dcrawAperture);
    EXPECT_NEAR(dcrawAperture, shot.aperture, shot.aperture * 0.03);
  }
}

// The shot as taken, read by exiftool (-n: the exact values) and by the SDK
// stand-in from the same files: every sample model with different settings,
// rotated shots, and records cut short, whose values must then be absent.
TEST(Oracle, ExiftoolReadsTheShotAsTheSdkDoes) {
  if (!Have("exiftool")) GTEST_SKIP() << "exiftool missing";
  struct Shot {
    float shutter, aperture;
    int iso, autoIso;
    float focal;
    int rotation, whiteBalance;
    std::vector<std::pair<uint16_t, size_t>> cuts;
  };
  const Shot shots[] = {
      {1.0f / 125, 5.6f, 100, 100, 0, 0, 0, {}},
      {1.0f / 60, 2.8f, 100, 141, 12.5f, 90, 3, {}},
      {0.8f, 8.0f, 400, 100, 0, 270, 1, {}},
      {2.5f, 3.5f, 50, 100, 0, 180, 0, {}},
      // Shot record without the exposure as taken, white balance and the rest;
      // image information without the rotation; focal length record empty.
      {1.0f / 250, 4.0f, 200, 100, 0, 90, 2, {{0x102A, 10}, {0x1810, 12}, {0x5029, 2}}},
      // No base speed in the shot record, no set speed nor focal units in the settings.
      {1.0f / 30, 2.8f, 200, 200, 0, 0, 0, {{0x102A, 4}, {0x102D, 20}}},
  };
  ScratchFolder folder("oracle_shot");
  int n = 0;
  for (const CameraModel* m : SampleModels()) {
    for (const Shot& shot : shots) {
      CrwSpec spec;
      spec.model = m->name;
      spec.order = n % 2 ? ByteView::Order::Big : ByteView::Order::Little;
      spec.withRaw = false;
      spec.jpegDivisor = 16;
      spec.exposureTime = shot.shutter;
      spec.aperture = shot.aperture;
      spec.iso = shot.iso;
      spec.autoIsoPercent = shot.autoIso;
      spec.focalLength = shot.focal;
      spec.rotation = shot.rotation;
      spec.whiteBalanceMode = shot.whiteBalance;
      spec.cutRecords = shot.cuts;
      WriteBytes(folder.path() / (std::to_string(n++) + "_" + SampleFileName(m->name)),
                 GenerateCrw(spec));
    }
  }
  auto exif = ParseExiftoolJson(
      RunCommand("exiftool -j -n -ExposureTime -FNumber -ISO -FocalLength -Rotation "
                 "-WhiteBalance '" +
                 folder.str() + "' 2>/dev/null"));
  psPictureArray pictures(psHost(), folder.str().c_str(), 1);
  ASSERT_EQ(pictures.Count(), uint32_t(n));
  int rotated = 0, cut = 0;
  for (uint32_t i = 0; i < pictures.Count(); ++i) {
    psPicture& pic = pictures.At(i);
    const std::string path = pic.Path().string();
    SCOPED_TRACE(path);
    ASSERT_TRUE(exif.count(path)) << "exiftool did not list the file";
    auto& e = exif[path];
    const psShotProps& shot = pic.GetShotProps();
    const psFullViewProps& view = pic.FullViewFiles().At(0).GetFullViewProps();
    auto near = [&](const char* key, double ours, double tolerance) {
      ASSERT_EQ(e.count(key) != 0, ours > 0) << key << " present for one reader only";
      if (ours > 0) {
        EXPECT_NEAR(std::stod(e[key]), ours, tolerance) << key;
      }
    };
    near("ExposureTime", shot.exposureTaken, shot.exposureTaken * 1e-5);
    near("FNumber", shot.fNumber, shot.fNumber * 1e-5);
    near("ISO", shot.isoSpeedUsed, shot.isoSpeedUsed * 1e-5);
    near("FocalLength", double(shot.focalLength) / shot.focalUnits, 1e-9);
    ASSERT_EQ(e.count("Rotation") != 0, view.rotationKnown != 0);
    if (view.rotationKnown) {
      EXPECT_EQ(e["Rotation"], std::to_string(view.rotation));
    }
    rotated += view.rotationKnown && view.rotation != 0;
    ASSERT_EQ(e.count("WhiteBalance") != 0, shot.whiteBalance >= 0);
    if (shot.whiteBalance >= 0) {
      EXPECT_EQ(e["WhiteBalance"], std::to_string(shot.whiteBalance));
    }
    cut += shot.exposureTaken == 0;
  }
  EXPECT_GT(rotated, 0);
  EXPECT_GT(cut, 0);
}

TEST(Oracle, DcrawDevelopsOurRawDataLikeWeDo) {
  if (!Have("dcraw")) GTEST_SKIP() << "dcraw missing";
  ScratchFolder folder("dcraw_develop");
  // Over the whole picture the two differ most in the false colours of the finest
  // lines and text, which every demosaic leaves, most on the four-colour sensors
  // (dcraw develops those with VNG, we add a median of the colour differences).
  // Where the scene is smooth they must agree closely.
  for (const CameraModel* camera : SampleModels()) {
    const char* model = camera->name;
    const double overall = camera->colours == 4 ? 11.0 : 8.0;
    SCOPED_TRACE(model);
    CrwSpec spec;
    spec.model = model;
    WriteBytes(folder.path() / "p.crw", GenerateCrw(spec));
    psPictureArray pictures(psHost(), folder.str().c_str(), 1);
    ASSERT_EQ(pictures.Count(), 1u);
    pslImageMemoryStream ours;
    ours.SetRequestFlags(pslImageStream::kPixels | pslImageStream::kRaw);
    pictures.First().FullViewFiles().At(0).Develop(ours);

    uint32_t w = 0, h = 0;
    std::vector<uint8_t> theirs;
    // Camera white balance, no automatic brightening, the sRGB curve, photosites
    // kept square (the A5's are not; we deliver the visible area as it is).
    ASSERT_TRUE(ParsePpm(
        RunCommand("dcraw -c -j -w -W -g 2.4 12.92 '" + (folder.path() / "p.crw").string() + "'"),
        &w, &h, &theirs));
    // Ours is the recorded frame at the centre of dcraw's developed area.
    const psFullViewProps& props = pictures.First().FullViewFiles().At(0).GetFullViewProps();
    ASSERT_LE(props.width, w);
    ASSERT_LE(props.height, h);
    const uint32_t left = (w - props.width) / 2, top = (h - props.height) / 2;
    ASSERT_EQ(ours.Length(), size_t(props.width) * props.height * 3);
    auto theirsAt = [&](uint32_t x, uint32_t y, int c) {
      return int(theirs[(size_t(y + top) * w + x + left) * 3 + c]);
    };
    auto oursAt = [&](uint32_t x, uint32_t y, int c) {
      return int(ours.Data()[(size_t(y) * props.width + x) * 3 + c]);
    };
    double sum = 0;
    for (uint32_t y = 0; y < props.height; ++y)
      for (uint32_t x = 0; x < props.width; ++x)
        for (int c = 0; c < 3; ++c) sum += std::abs(oursAt(x, y, c) - theirsAt(x, y, c));
    const double mean = sum / (double(props.width) * props.height * 3);
    double smoothSum = 0;
    size_t smoothCount = 0;
    for (const auto& r : crwprocess::MakeSyntheticScene(w, h).regions) {
      if (!r.smooth) continue;
      for (uint32_t y = std::max(r.top, top); y < std::min(r.top + r.height, top + props.height);
           ++y)
        for (uint32_t x = std::max(r.left, left);
             x < std::min(r.left + r.width, left + props.width); ++x)
          for (int c = 0; c < 3; ++c) {
            smoothSum += std::abs(oursAt(x - left, y - top, c) - theirsAt(x - left, y - top, c));
            ++smoothCount;
          }
    }
    ASSERT_GT(smoothCount, 0u);
    const double smooth = smoothSum / double(smoothCount);
    std::printf("%s: mean difference to dcraw %.2f, in the smooth regions %.2f\n", model, mean,
                smooth);
    EXPECT_LT(mean, overall);
    EXPECT_LT(smooth, 1.0);
  }
}

TEST(Oracle, LibRawIdentifiesOurFiles) {
  if (!Have("raw-identify")) GTEST_SKIP() << "raw-identify missing";
  ScratchFolder folder("libraw");
  for (ByteView::Order order : {ByteView::Order::Little, ByteView::Order::Big}) {
    CrwSpec spec;
    spec.order = order;
    auto path = folder.path() / "g2.crw";
    WriteBytes(path, GenerateCrw(spec));
    std::string out = RunCommand("raw-identify '" + path.string() + "' 2>&1");
    EXPECT_NE(out.find("Canon PowerShot G2"), std::string::npos) << out;
  }
}

}  // namespace

#endif
