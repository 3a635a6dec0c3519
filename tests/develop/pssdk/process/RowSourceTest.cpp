// A frame whose rows come from a source, a band and its reach at a time, develops
// to the same picture as the frame whole, on both roads.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "develop/pssdk/process/CameraDevelopParams.h"
#include "develop/pssdk/process/CmygDeveloper.h"
#include "develop/pssdk/process/CmygDevelopParams.h"
#include "develop/pssdk/process/RawDeveloper.h"
#include "develop/pssdk/raw/CameraTable.h"

using namespace crwprocess;

namespace {

CfaImage Noise(uint32_t w, uint32_t h, uint32_t white) {
  CfaImage f(w, h);
  uint32_t state = 12345;
  for (uint16_t& v : f.pixels)
    v = uint16_t(((state = state * 1664525u + 1013904223u) >> 8) % white);
  return f;
}

// Holds only the rows of the last Load, in a block of their own, so that a
// read beyond them is a read outside it.
class WindowOnly : public RawRowSource {
 public:
  explicit WindowOnly(const CfaImage& frame) : frame_(frame) { width_ = frame.width; }
  void Load(uint32_t first, uint32_t end) override {
    EXPECT_GE(first, first_);
    EXPECT_GE(end, end_);
    EXPECT_LT(first, end);
    EXPECT_LE(end, frame_.height);
    end_ = end;
    window_.assign(frame_.pixels.begin() + long(size_t(first) * width_),
                   frame_.pixels.begin() + long(size_t(end) * width_));
    first_ = first;
    rows_ = window_.data();
    ++loads;
  }
  int loads = 0;

 private:
  const CfaImage& frame_;
  uint32_t end_ = 0;
  std::vector<uint16_t> window_;
};

struct Picture {
  std::vector<uint8_t> rgb;
  void Add(const uint8_t* rows, uint32_t width, int count) {
    rgb.insert(rgb.end(), rows, rows + size_t(width) * 3 * size_t(count));
  }
};

template <typename Developer, typename Params>
void ExpectSameFromWindow(const Params& p, int tile, const char* what) {
  // Not a whole number of bands, and visible rows below the last one.
  const CfaImage frame = Noise(p.cropLeft + p.cropWidth + 6, p.cropTop + p.cropHeight + 5, p.white);
  const RawFrameView whole{frame.pixels.data(), frame.pixels.size(), frame.width, frame.height};
  Picture expected, got;
  Developer(p).Develop(
      whole, [&](const uint8_t* rows, int, int count) { expected.Add(rows, p.cropWidth, count); });
  WindowOnly window(frame);
  RawFrameView view;
  view.width = frame.width;
  view.height = frame.height;
  view.source = &window;
  Developer(p).Develop(
      view, [&](const uint8_t* rows, int, int count) { got.Add(rows, p.cropWidth, count); });
  EXPECT_EQ(window.loads, int((p.cropHeight + uint32_t(tile) - 1) / uint32_t(tile))) << what;
  ASSERT_EQ(got.rgb.size(), size_t(p.cropWidth) * p.cropHeight * 3) << what;
  EXPECT_TRUE(got.rgb == expected.rgb) << what;
}

}  // namespace

TEST(RowSource, BayerBandsFromAWindowAreTheWholeFramesPicture) {
  for (const char* name : {"PowerShot G2", "EOS D30"}) {
    DevelopParams p = DevelopParamsFor(*FindCameraModel(name));
    p.cropWidth = 150;
    p.cropHeight = 3 * BayerTiles::kTileSize + 37;
    ExpectSameFromWindow<RawDeveloper>(p, BayerTiles::kTileSize, name);
  }
}

TEST(RowSource, FourColourBandsFromAWindowAreTheWholeFramesPicture) {
  for (const char* name : {"PowerShot G1", "PowerShot A5"}) {
    CmygDevelopParams p = CmygDevelopParamsFor(*FindCameraModel(name));
    p.cropWidth = 90;
    p.cropHeight = 4 * CmygTiles::kTileSize + 3;
    ExpectSameFromWindow<CmygDeveloper>(p, CmygTiles::kTileSize, name);
  }
}
