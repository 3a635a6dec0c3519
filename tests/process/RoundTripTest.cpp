/*
 * Renders a synthetic scene into raw sensor data, develops that back to RGB and compares the
 * result with the scene by PSNR. One set of parameters drives both directions, so the test
 * measures how well they invert each other. Only the regions named "patch" can fail on quality;
 * the other figures are just printed.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "develop/pssdk/process/ImageQuality.h"
#include "develop/pssdk/process/MosaicScene.h"
#include "develop/pssdk/process/RawDeveloper.h"
#include "develop/pssdk/process/SyntheticScene.h"

using namespace crwprocess;

namespace {
// EOS D30-like: Adobe matrix 9805,-2689,-1312 / -5803,13064,3068 / -2438,3075,8775.
DevelopParams D30Like(uint32_t width, uint32_t height) {
  DevelopParams p;
  p.cropLeft = 48;
  p.cropTop = 12;
  p.cropWidth = width;
  p.cropHeight = height;
  p.cfa[0][0] = kRed; p.cfa[0][1] = kGreen; p.cfa[1][0] = kGreen; p.cfa[1][1] = kBlue;
  p.black = 128;
  p.white = 4095;
  const Matrix3 xyzToCamera = {{{9805, -2689, -1312}, {-5803, 13064, 3068}, {-2438, 3075, 8775}}};
  p.cameraToSrgb = CameraToSrgb(xyzToCamera);
  p.whiteBalance = D65Multipliers(xyzToCamera);
  return p;
}
}  // namespace

TEST(RoundTrip, KnownSceneComesBack) {
  const uint32_t w = 720, h = 480;
  const SyntheticScene scene = MakeSyntheticScene(w, h);
  const DevelopParams p = D30Like(w, h);
  // The raw frame must hold the crop plus its margins: 48 + 720 = 768 of 784 columns and 12 + 480
  // = 492 of 500 rows.
  const CfaImage raw = SynthesizeRaw(scene.rgb.data(), p, w + 64, h + 20);
  const RawDeveloper developer(p);
  const std::vector<uint8_t> out = developer.Develop({raw.pixels.data(), raw.pixels.size(), raw.width, raw.height});
  // Stops here on a mismatch, because the comparisons below index both buffers with the scene's
  // dimensions.
  ASSERT_EQ(out.size(), scene.rgb.size());
  const double overall = Psnr(out.data(), scene.rgb.data(), w, 0, 0, w, h);
  std::printf("overall %.2f dB\n", overall);
  for (const auto& r : scene.regions) {
    if (r.name == "patch") continue;
    std::printf("%s %.2f dB\n", r.name.c_str(), Psnr(out.data(), scene.rgb.data(), w, r.left, r.top, r.width, r.height));
  }
  for (const auto& r : scene.regions) {
    if (r.name != "patch") continue;
    const double psnr = Psnr(out.data(), scene.rgb.data(), w, r.left, r.top, r.width, r.height);
    // With 8-bit samples and a peak of 255, 35 dB is a root-mean-square error of about 4.5 levels.
    EXPECT_GT(psnr, 35.0) << "patch at " << r.left << "," << r.top;
  }
}
