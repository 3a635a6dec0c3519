// Four-colour (CMYG) development: the sensors of the PowerShot A5, A50, Pro70, G1
// and Pro90 IS, each with its own filter layout and matrix from the camera table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <vector>

#include "develop/pssdk/process/CmygDeveloper.h"
#include "develop/pssdk/process/ImageQuality.h"
#include "tools/crwgen/MosaicScene.h"
#include "tools/crwgen/SyntheticScene.h"
#include "develop/pssdk/raw/CameraTable.h"
#include "tests/common/TableCameras.h"

using namespace crwprocess;

namespace {
// The model's parameters over a smaller visible area, with masked borders left and
// above of the model's own size.
CmygDevelopParams ParamsOf(const char* name, uint32_t width, uint32_t height) {
  CmygDevelopParams p = CmygDevelopParamsFor(*FindCameraModel(name));
  p.cropWidth = width;
  p.cropHeight = height;
  return p;
}

CfaImage Synthesize(const std::vector<uint8_t>& rgb, const CmygDevelopParams& p) {
  return SynthesizeRaw(rgb.data(), p, p.cropLeft + p.cropWidth + 6, p.cropTop + p.cropHeight + 5);
}

std::vector<uint8_t> Develop(const CfaImage& raw, const CmygDevelopParams& p,
                             const DevelopProgress& progress = {}) {
  return CmygDeveloper(p).Develop({raw.pixels.data(), raw.pixels.size(), raw.width, raw.height},
                                  progress);
}

std::vector<uint8_t> Flat(uint32_t w, uint32_t h, const uint8_t colour[3]) {
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = colour[i % 3];
  return rgb;
}

struct Stop {};
}  // namespace

TEST(CmygDeveloper, FlatFieldsOfEveryPatternStayFlat) {
  // Greys must stay neutral; colours inside every camera's gamut come back.
  const uint8_t colours[][3] = {{0, 0, 0},     {118, 118, 118}, {200, 200, 200}, {255, 255, 255},
                                {115, 82, 68}, {56, 61, 150},   {231, 199, 31},  {70, 148, 73},
                                {200, 32, 36}, {98, 122, 157}};
  for (const CameraModel* camera : FourColourModels())
    for (const auto& colour : colours) {
      const char* model = camera->name;
      SCOPED_TRACE(::testing::Message() << model << " colour " << int(colour[0]) << ","
                                        << int(colour[1]) << "," << int(colour[2]));
      const CmygDevelopParams p =
          ParamsOf(model, 37, 29);  // odd sizes: tiles and folds at every edge
      const std::vector<uint8_t> rgb = Flat(37, 29, colour);
      const std::vector<uint8_t> out = Develop(Synthesize(rgb, p), p);
      ASSERT_EQ(out.size(), rgb.size());
      const bool grey = colour[0] == colour[1] && colour[1] == colour[2];
      const uint8_t* centre = &out[(14 * 37 + 18) * 3];
      // The colour itself: the 10-bit steps of four alike channels, amplified by
      // the 4 -> 3 inverse, leave up to 3 levels.
      for (int c = 0; c < 3; ++c) ASSERT_NEAR(centre[c], colour[c], 3);
      if (grey) {
        ASSERT_NEAR(centre[0], centre[1], 1);
        ASSERT_NEAR(centre[2], centre[1], 1);
      }
      // Flat: every pixel as the centre, to the edges.
      for (size_t i = 0; i < out.size(); i += 3)
        for (int c = 0; c < 3; ++c) ASSERT_NEAR(out[i + c], centre[c], 1) << "pixel " << i / 3;
    }
}

TEST(CmygDeveloper, SaturatedPhotositesGiveWhite) {
  // Every photosite at the white level, whatever the multipliers: white, not a tint.
  for (const CameraModel* camera : FourColourModels()) {
    const char* model = camera->name;
    CmygDevelopParams p = ParamsOf(model, 20, 16);
    p.whiteBalance = {1.0, 1.7, 0.6, 2.3};
    CfaImage raw(p.cropLeft + 20, p.cropTop + 16);
    for (uint16_t& v : raw.pixels) v = p.white;
    for (uint8_t v : Develop(raw, p)) ASSERT_EQ(v, 255) << model;
  }
}

TEST(CmygDeveloper, KnownSceneComesBack) {
  const uint32_t w = 720, h = 480;
  const SyntheticScene scene = MakeSyntheticScene(w, h);
  for (const CameraModel* camera : FourColourModels()) {
    const char* model = camera->name;
    const CmygDevelopParams p = ParamsOf(model, w, h);
    const std::vector<uint8_t> out = Develop(Synthesize(scene.rgb, p), p);
    ASSERT_EQ(out.size(), scene.rgb.size());
    const double overall = Psnr(out.data(), scene.rgb.data(), w, 0, 0, w, h);
    std::printf("%s: overall %.2f dB", model, overall);
    for (const auto& r : scene.regions) {
      const double psnr = Psnr(out.data(), scene.rgb.data(), w, r.left, r.top, r.width, r.height);
      if (r.name != "patch") std::printf(", %s %.2f dB", r.name.c_str(), psnr);
      // The darkest saturated patch (8,133,161) loses most to the 10-bit steps (dcraw
      // comes to the same 33-39 dB on it).
      if (r.smooth) {
        EXPECT_GT(psnr, 31.0) << model << " " << r.name << " at " << r.left << "," << r.top;
      }
    }
    std::printf("\n");
    // Four colours in every 2x2 window: fine lines and 1-dot text alias more than on Bayer sensors.
    EXPECT_GT(overall, 15.5) << model;
  }
}

TEST(CmygDeveloper, SharpEdgesStaySharp) {
  // A vertical and a horizontal black/white edge: the pixels next to it keep their
  // side's value instead of the blur of an interpolation across it.
  for (const CameraModel* camera : FourColourModels()) {
    const char* model = camera->name;
    SCOPED_TRACE(model);
    const uint32_t w = 32, h = 32;
    for (bool vertical : {true, false}) {
      std::vector<uint8_t> rgb(w * h * 3);
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
          for (int c = 0; c < 3; ++c) rgb[(y * w + x) * 3 + c] = (vertical ? x : y) < 15 ? 40 : 220;
      const CmygDevelopParams p = ParamsOf(model, w, h);
      const std::vector<uint8_t> out = Develop(Synthesize(rgb, p), p);
      for (uint32_t y = 4; y < h - 4; ++y)
        for (uint32_t x = 4; x < w - 4; ++x)
          for (int c = 0; c < 3; ++c) {
            const size_t i = (y * w + x) * 3 + c;
            ASSERT_NEAR(out[i], rgb[i], 3)
                << (vertical ? "vertical" : "horizontal") << " edge at " << x << "," << y;
          }
    }
  }
}

TEST(CmygDeveloper, TwoPixelLinesComeBack) {
  // Dark lines two photosites wide with gaps as wide: no 2x2 window but the one
  // inside a line holds only its photosites, and the windows straddling its edges
  // once gave these gratings 8-14 dB, zigzags on the eight-row patterns.
  const uint32_t w = 64, h = 48;
  for (const CameraModel* camera : FourColourModels())
    for (bool vertical : {true, false}) {
      const char* model = camera->name;
      std::vector<uint8_t> rgb(w * h * 3);
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
          for (int c = 0; c < 3; ++c)
            rgb[(y * w + x) * 3 + c] = (vertical ? x : y) / 2 % 2 ? 230 : 20;
      const CmygDevelopParams p = ParamsOf(model, w, h);
      const std::vector<uint8_t> out = Develop(Synthesize(rgb, p), p);
      EXPECT_GT(Psnr(out.data(), rgb.data(), w, 8, 8, w - 16, h - 16), 25.0)
          << model << (vertical ? " vertical" : " horizontal");
    }
}

TEST(CmygDeveloper, ReportsEachPercentOnceAndStopsWhenTheCallbackThrows) {
  const CmygDevelopParams p = ParamsOf("PowerShot G1", 300, 260);  // several tiles each way
  const std::vector<uint8_t> grey(300 * 260 * 3, 128);
  const CfaImage raw = Synthesize(grey, p);
  std::vector<unsigned> seen;
  Develop(raw, p, [&](unsigned percent) { seen.push_back(percent); });
  ASSERT_EQ(seen.size(), 100u);
  for (unsigned i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i + 1);

  seen.clear();
  EXPECT_THROW(Develop(raw, p,
                       [&](unsigned percent) {
                         seen.push_back(percent);
                         if (percent == 40) throw Stop{};
                       }),
               Stop);
  EXPECT_EQ(seen.back(), 40u);
}

TEST(CmygDeveloper, RefusesParametersItCannotDevelop) {
  const CmygDevelopParams good = ParamsOf("PowerShot A50", 16, 16);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    void (*change)(CmygDevelopParams&, double nan);
  };
  const Case cases[] = {
      {"one column", [](CmygDevelopParams& p, double) { p.cropWidth = 1; }},
      {"fewer rows than the period (8)", [](CmygDevelopParams& p, double) { p.cropHeight = 7; }},
      {"wider than the frame", [](CmygDevelopParams& p, double) { p.cropLeft = 40; }},
      {"taller than the frame", [](CmygDevelopParams& p, double) { p.cropHeight = 400; }},
      {"white at black", [](CmygDevelopParams& p, double) { p.white = p.black; }},
      {"colour index 4", [](CmygDevelopParams& p, double) { p.pattern[3][1] = 4; }},
      {"window without cyan",
       [](CmygDevelopParams& p, double) {
         for (auto& row : p.pattern)
           for (uint8_t& c : row)
             if (c == 2) c = 0;
       }},
      {"zero multiplier", [](CmygDevelopParams& p, double) { p.whiteBalance[2] = 0; }},
      {"matrix not finite", [](CmygDevelopParams& p, double n) { p.cameraToSrgb[1][3] = n; }},
  };
  const CfaImage raw(good.cropLeft + 20, good.cropTop + 20);
  const RawFrameView view{raw.pixels.data(), raw.pixels.size(), raw.width, raw.height};
  EXPECT_NO_THROW(CmygDeveloper(good).Develop(view));
  for (const Case& c : cases) {
    CmygDevelopParams p = good;
    c.change(p, nan);
    EXPECT_THROW(CmygDeveloper(p).Develop(view), std::invalid_argument) << c.what;
  }
  const RawFrameView shortFrame{raw.pixels.data(), raw.pixels.size() - 1, raw.width, raw.height};
  EXPECT_THROW(CmygDeveloper(good).Develop(shortFrame), std::invalid_argument);
}

TEST(CmygDeveloper, BandsAreThePictureTopToBottom) {
  const uint32_t w = 200, h = 150;  // the last band is shorter than a tile
  const SyntheticScene scene = MakeSyntheticScene(w, h);
  const CmygDevelopParams p = ParamsOf("PowerShot G1", w, h);
  const CfaImage raw = Synthesize(scene.rgb, p);
  const RawFrameView view{raw.pixels.data(), raw.pixels.size(), raw.width, raw.height};
  const std::vector<uint8_t> whole = CmygDeveloper(p).Develop(view);
  std::vector<uint8_t> banded;
  int next = 0;
  CmygDeveloper(p).Develop(view, [&](const uint8_t* rows, int first, int count) {
    EXPECT_EQ(next, first);
    next = first + count;
    banded.insert(banded.end(), rows, rows + size_t(count) * w * 3);
  });
  EXPECT_EQ(int(h), next);
  EXPECT_TRUE(whole == banded);
}

// The vector and the plain forms of the four-colour road must give the same bytes:
// both test builds (and the 32-bit one) check the same digests of a detailed scene.
TEST(CmygDeveloper, SameBytesWithAndWithoutVectorCode) {
  const struct {
    const char* model;
    uint64_t digest;
  } cases[] = {{"PowerShot A5", 18073148979898757835ull},
               {"PowerShot A50", 12877605966711405492ull},
               {"PowerShot Pro70", 13039011894950172343ull},
               {"PowerShot G1", 2868158546554612083ull},
               {"PowerShot Pro90 IS", 1435816032234558095ull}};
  const uint32_t w = 203, h = 141;  // odd sizes: the vector loops' remainders run too
  const SyntheticScene scene = MakeSyntheticScene(w, h);
  for (const auto& c : cases) {
    const CmygDevelopParams p = ParamsOf(c.model, w, h);
    const std::vector<uint8_t> out = Develop(Synthesize(scene.rgb, p), p);
    uint64_t digest = 14695981039346656037ull;  // FNV-1a
    for (uint8_t byte : out) digest = (digest ^ byte) * 1099511628211ull;
    EXPECT_EQ(c.digest, digest) << c.model;
  }
}
