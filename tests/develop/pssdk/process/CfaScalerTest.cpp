#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "develop/pssdk/process/CfaScaler.h"

using namespace crwprocess;

namespace {
DevelopParams Levels(uint16_t black, uint16_t white, std::array<double, 3> wb) {
  DevelopParams p;
  p.black = black;
  p.white = white;
  p.whiteBalance = wb;
  return p;
}
}  // namespace

TEST(CfaScaler, BlackScaleWhiteBalanceAndClip) {
  const struct {
    DevelopParams params;
    uint16_t raw;
    uint8_t colour;
    uint16_t expected;
  } cases[] = {
      // Full 16-bit range: the multiplier alone.
      {Levels(0, 65535, {2, 1, 1.5}), 1000, kGreen, 1000},
      {Levels(0, 65535, {2, 1, 1.5}), 1000, kRed, 2000},
      {Levels(0, 65535, {2, 1, 1.5}), 1000, kBlue, 1500},
      {Levels(0, 65535, {2, 1, 1.5}), 40000, kRed, 65535},
      // Only ratios count: (4, 2, 3) is (2, 1, 1.5).
      {Levels(0, 65535, {4, 2, 3}), 1000, kRed, 2000},
      // 12-bit data over black 128: 4095 units to full scale.
      {Levels(128, 4223, {1, 1, 1}), 0, kGreen, 0},
      {Levels(128, 4223, {1, 1, 1}), 128, kGreen, 0},
      {Levels(128, 4223, {1, 1, 1}), 129, kGreen, 16},
      {Levels(128, 4223, {1, 1, 1}), 1151, kGreen, 16372},
      {Levels(128, 4223, {1, 1, 1}), 4223, kGreen, 65535},
      {Levels(128, 4223, {1, 1, 1}), 9000, kBlue, 65535},
      // Saturation clips every channel at the same point: neutral highlights.
      {Levels(128, 4223, {2.4, 1, 1.7}), 4223, kRed, 65535},
      {Levels(128, 4223, {2.4, 1, 1.7}), 4223, kBlue, 65535},
  };
  for (const auto& c : cases) {
    const CfaScaler scaler(c.params);
    EXPECT_EQ(scaler.Scale(c.raw, c.colour), c.expected)
        << "raw " << c.raw << " colour " << int(c.colour) << " black " << c.params.black
        << " white " << c.params.white;
  }
}

// A row (vector code where there is some) is its photosites one by one, at lengths
// around the vector width, with values below black and far above white.
TEST(CfaScaler, RowsAreThePhotosites) {
  const DevelopParams levels[] = {Levels(128, 4223, {2.4, 1, 1.7}), Levels(0, 65535, {1, 1.3, 3}),
                                  Levels(1023, 1400, {1.9, 1, 1.2})};
  std::mt19937 rng(20261226);
  std::uniform_int_distribution<int> value(0, 65535), kind(0, 3);
  for (const DevelopParams& params : levels) {
    const CfaScaler scaler(params);
    for (int count = 1; count <= 41; ++count) {
      std::vector<uint16_t> raw;
      for (int i = 0; i < count; ++i) {
        const int k = kind(rng);
        raw.push_back(static_cast<uint16_t>(k == 0   ? params.black - (params.black > 0)
                                            : k == 1 ? 65535
                                                     : value(rng) % (params.white + 200)));
      }
      std::vector<uint16_t> out(raw.size());
      scaler.ScaleRow(raw.data(), out.data(), count, kBlue, kGreen);
      for (size_t i = 0; i < raw.size(); ++i)
        ASSERT_EQ(out[i], scaler.Scale(raw[i], i % 2 ? kGreen : kBlue))
            << "count " << count << " photosite " << i << " raw " << raw[i];
    }
  }
}
