#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>

#include "develop/pssdk/process/AhdDemosaic.h"

using namespace crwprocess;

namespace {
using Rgb16 = std::array<int, 3>;
using Scene = std::function<Rgb16(int x, int y)>;

struct Pattern {
  const char* name;
  uint8_t cfa[2][2];
};
const Pattern kPatterns[] = {{"RGGB", {{kRed, kGreen}, {kGreen, kBlue}}},
                             {"GRBG", {{kGreen, kRed}, {kBlue, kGreen}}},
                             {"GBRG", {{kGreen, kBlue}, {kRed, kGreen}}},
                             {"BGGR", {{kBlue, kGreen}, {kGreen, kRed}}}};

const Matrix3 kIdentity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

// Samples `scene` through the pattern into a tile of w x h photosites and demosaics it;
// the result (R,G,B interleaved) covers the tile without its margin, origin at
// (kMargin, kMargin).
std::vector<uint16_t> Demosaic(const Scene& scene, const Pattern& pattern, int w, int h) {
  std::vector<uint16_t> cfa(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      cfa[y * w + x] = static_cast<uint16_t>(scene(x, y)[pattern.cfa[y & 1][x & 1]]);
  const int ow = w - 2 * AhdDemosaic::kMargin;
  std::vector<uint16_t> rgb;  // interleaved, for reading
  AhdDemosaic demosaic(kIdentity);
  demosaic.Start(w, pattern.cfa);
  for (int y = 0; y < h; ++y) {
    std::copy_n(cfa.data() + static_cast<size_t>(y) * w, w, demosaic.NextRow());
    if (!demosaic.Push()) continue;
    for (int x = 0; x < ow; ++x)
      for (uint8_t c = 0; c < 3; ++c) rgb.push_back(demosaic.Output(c)[x]);
  }
  return rgb;
}
}  // namespace

TEST(AhdDemosaic, FlatFieldsStayFlat) {
  const Rgb16 fields[] = {{0, 0, 0},
                          {30000, 30000, 30000},
                          {65535, 65535, 65535},
                          {50000, 20000, 9000},
                          {100, 60000, 31000}};
  for (const Pattern& pattern : kPatterns)
    for (const Rgb16& field : fields) {
      const auto rgb = Demosaic([&](int, int) { return field; }, pattern, 24, 20);
      for (size_t i = 0; i < rgb.size(); ++i)
        ASSERT_EQ(rgb[i], field[i % 3])
            << pattern.name << " field " << field[0] << "," << field[1] << "," << field[2]
            << " at pixel " << i / 3 << " channel " << i % 3;
    }
}

TEST(AhdDemosaic, SharpEdgesHaveNoZipperOrFringes) {
  const int w = 40, h = 40, m = AhdDemosaic::kMargin, ow = w - 2 * m;
  const int dark = 6000, bright = 50000;
  const int kReach = 2;  // pixels on each side of an edge that interpolation may blur
  const struct {
    const char* name;
    Scene scene;
    bool vertical;  // the edge runs down the columns
    int at;         // first column (row) of the second side
  } edges[] = {
      {"vertical grey",
       [&](int x, int) {
         return x < 21 ? Rgb16{dark, dark, dark} : Rgb16{bright, bright, bright};
       },
       true, 21},
      {"horizontal grey",
       [&](int, int y) {
         return y < 18 ? Rgb16{bright, bright, bright} : Rgb16{dark, dark, dark};
       },
       false, 18},
      {"vertical coloured",
       [&](int x, int) {
         return x < 20 ? Rgb16{40000, 9000, 7000} : Rgb16{5000, 20000, 42000};
       },
       true, 20},
  };
  for (const Pattern& pattern : kPatterns)
    for (const auto& edge : edges) {
      const auto rgb = Demosaic(edge.scene, pattern, w, h);
      int worst = 0;
      for (int y = 0; y < h - 2 * m; ++y)
        for (int x = 0; x < ow; ++x) {
          const Rgb16 truth = edge.scene(x + m, y + m);
          // Away from the edge's two pixels, the output is exact; at it, bounded.
          const int across = edge.vertical ? x + m : y + m;
          const bool nearEdge = across >= edge.at - kReach && across < edge.at + kReach;
          for (int c = 0; c < 3; ++c) {
            const int err = std::abs(rgb[(y * ow + x) * 3 + c] - truth[c]);
            if (nearEdge) {
              worst = std::max(worst, err);
              continue;
            }
            ASSERT_LE(err, 1) << pattern.name << " " << edge.name << " at " << x << "," << y
                              << " channel " << c;
          }
        }
      // No zipper: every row (column) across the edge is the same as the next one.
      for (int y = 0; y + 1 < h - 2 * m; ++y)
        for (int x = 0; x + 1 < ow; ++x)
          for (int c = 0; c < 3; ++c) {
            const int here = rgb[(y * ow + x) * 3 + c];
            const int along =
                edge.vertical ? rgb[((y + 1) * ow + x) * 3 + c] : rgb[(y * ow + x + 1) * 3 + c];
            ASSERT_LE(std::abs(here - along), 1)
                << pattern.name << " " << edge.name << " zipper at " << x << "," << y;
          }
      // Interpolation follows the edge: even beside it the error stays small.
      EXPECT_LE(worst, 256) << pattern.name << " " << edge.name;
    }
}
