/*
 * Turns known sRGB pictures into raw mosaics for two camera descriptions, develops them again and
 * measures how close the result is to the start. The same parameters drive both directions, so the
 * synthesis has to be the inverse of the development. Further tests check the synthesized frame
 * outside its visible area, and the scene generator that supplies the pictures.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "develop/pssdk/process/ImageQuality.h"
#include "tools/crwgen/MosaicScene.h"
#include "develop/pssdk/process/RawDeveloper.h"
#include "tools/crwgen/SyntheticScene.h"

using namespace crwprocess;

namespace {
struct Camera {
  const char* name;
  uint32_t border[2];  // masked columns left, rows above
  uint8_t cfa[2][2];
  uint16_t black, white;
  Matrix3 xyzToCamera;  // Adobe form, as dcraw tables it
};

// EOS D30: 12-bit; PowerShot G2: 10-bit, pattern starting on green.
const Camera kCameras[] = {
    {"EOS D30-like",
     {48, 12},
     {{kRed, kGreen}, {kGreen, kBlue}},
     128,
     4095,
     {{{9805, -2689, -1312}, {-5803, 13064, 3068}, {-2438, 3075, 8775}}}},
    {"PowerShot G2-like",
     {37, 11},
     {{kGreen, kBlue}, {kRed, kGreen}},
     31,
     1023,
     {{{9087, -2693, -1049}, {-6715, 14382, 2537}, {-2291, 2819, 7790}}}},
};

// The colour matrix and the white balance both come from the one xyzToCamera matrix. They have to
// agree, or greys would come back tinted.
DevelopParams ParamsOf(const Camera& camera, uint32_t width, uint32_t height) {
  DevelopParams p;
  p.cropLeft = camera.border[0];
  p.cropTop = camera.border[1];
  p.cropWidth = width;
  p.cropHeight = height;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) p.cfa[i][j] = camera.cfa[i][j];
  p.black = camera.black;
  p.white = camera.white;
  p.cameraToSrgb = CameraToSrgb(camera.xyzToCamera);
  p.whiteBalance = D65Multipliers(camera.xyzToCamera);
  return p;
}

// The frame is larger than the crop by 9 columns on the right and 7 rows below. For the first
// camera and a 24 x 16 picture that makes 48 + 24 + 9 = 81 columns by 12 + 16 + 7 = 35 rows.
std::vector<uint8_t> RoundTrip(const std::vector<uint8_t>& rgb, const DevelopParams& p) {
  const CfaImage raw =
      SynthesizeRaw(rgb.data(), p, p.cropLeft + p.cropWidth + 9, p.cropTop + p.cropHeight + 7);
  return RawDeveloper(p).Develop({raw.pixels.data(), raw.pixels.size(), raw.width, raw.height});
}
}  // namespace

TEST(RoundTrip, FlatColoursComeBackExactly) {
  // Colours inside both cameras' gamuts (a camera cannot record a negative response).
  const uint8_t colours[][3] = {{0, 0, 0},     {118, 118, 118}, {255, 255, 255}, {115, 82, 68},
                                {56, 61, 150}, {231, 199, 31},  {70, 148, 73},   {200, 32, 36}};
  for (const Camera& camera : kCameras)
    for (const auto& colour : colours) {
      const DevelopParams p = ParamsOf(camera, 24, 16);
      std::vector<uint8_t> rgb(24 * 16 * 3);
      for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = colour[i % 3];
      const std::vector<uint8_t> out = RoundTrip(rgb, p);
      for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], rgb[i], 1) << camera.name << " colour " << int(colour[0]) << ","
                                       << int(colour[1]) << "," << int(colour[2]) << " byte " << i;
    }
}

TEST(RoundTrip, KnownSceneComesBack) {
  const uint32_t w = 720, h = 480;
  const SyntheticScene scene = MakeSyntheticScene(w, h);
  for (const Camera& camera : kCameras) {
    const std::vector<uint8_t> out = RoundTrip(scene.rgb, ParamsOf(camera, w, h));
    // Psnr gets bare pointers, so the sizes must agree before it reads both pictures.
    ASSERT_EQ(out.size(), scene.rgb.size());
    const double overall = Psnr(out.data(), scene.rgb.data(), w, 0, 0, w, h);
    std::printf("%s: overall %.2f dB", camera.name, overall);
    for (const auto& r : scene.regions) {
      const double psnr = Psnr(out.data(), scene.rgb.data(), w, r.left, r.top, r.width, r.height);
      if (r.name != "patch") std::printf(", %s %.2f dB", r.name.c_str(), psnr);
      // Only regions marked smooth are held to 35 dB, which against a peak of 255 is an RMS error
      // of about 4.5 codes. The limit of 18 dB for the whole picture corresponds to about 32.
      if (r.smooth) {
        EXPECT_GT(psnr, 35.0) << camera.name << " " << r.name << " at " << r.left << "," << r.top;
      }
    }
    std::printf("\n");
    EXPECT_GT(overall, 18.0)
        << camera.name;  // fine lines and 1-dot text alias for every demosaicer
  }
}

TEST(RoundTrip, RawFrameBordersArePlausible) {
  const SyntheticScene scene = MakeSyntheticScene(64, 48);
  const DevelopParams p = ParamsOf(kCameras[0], 64, 48);
  const CfaImage raw = SynthesizeRaw(scene.rgb.data(), p, 120, 70);
  ASSERT_EQ(raw.width, 120u);
  ASSERT_EQ(raw.height, 70u);
  // Optical black to the left and above: the black level on average, within a unit.
  int64_t sum = 0, count = 0;
  for (uint32_t y = 0; y < 70; ++y)
    for (uint32_t x = 0; x < 120; ++x) {
      // Skips everything at or beyond the crop's corner, which leaves the 12 rows above and the 48
      // columns on the left: 120 * 12 + 48 * 58 = 4224 photosites.
      if (x >= p.cropLeft && y >= p.cropTop) continue;
      ASSERT_NEAR(raw.at(x, y), p.black, 1) << x << "," << y;
      sum += raw.at(x, y);
      ++count;
    }
  // Single values may be off by one, but the deviations must cancel exactly: 4224 * 128 = 540672.
  EXPECT_EQ(sum, count * p.black);
  // Right and below: the picture's edge continues (same colour two photosites on).
  const uint32_t lastColumn = p.cropLeft + p.cropWidth - 1, lastRow = p.cropTop + p.cropHeight - 1;
  for (uint32_t y = p.cropTop; y < 70; ++y)
    for (uint32_t x = lastColumn + 2; x < 120; x += 2) {
      ASSERT_EQ(raw.at(x, y), raw.at(lastColumn, y)) << x << "," << y;
    }
  // The same downwards, from row 61 on against row 59; x runs to the frame's edge, so the bottom
  // right corner is covered too.
  for (uint32_t y = lastRow + 2; y < 70; y += 2)
    for (uint32_t x = p.cropLeft; x < 120; ++x) {
      ASSERT_EQ(raw.at(x, y), raw.at(x, lastRow)) << x << "," << y;
    }
  for (uint16_t v : raw.pixels) ASSERT_LE(v, p.white);
}

TEST(SyntheticScene, DeterministicAtAnySize) {
  // The tiny and empty sizes check that regions are kept inside a picture too small for the full
  // layout.
  for (const auto& size :
       {std::pair<uint32_t, uint32_t>{720, 480}, {97, 61}, {7, 5}, {1, 1}, {0, 0}}) {
    const SyntheticScene a = MakeSyntheticScene(size.first, size.second);
    const SyntheticScene b = MakeSyntheticScene(size.first, size.second);
    ASSERT_EQ(a.rgb.size(), size_t(size.first) * size.second * 3);
    EXPECT_EQ(a.rgb, b.rgb);
    for (const auto& r : a.regions) {
      EXPECT_LE(r.left + r.width, size.first) << r.name;
      EXPECT_LE(r.top + r.height, size.second) << r.name;
    }
  }
  const SyntheticScene scene = MakeSyntheticScene(720, 480);
  unsigned patches = 0;
  // Adds the comparison's result, 0 or 1, and so counts the regions with that name.
  for (const auto& r : scene.regions) patches += r.name == "patch";
  EXPECT_EQ(patches, 24u);
}
