// The SSE2 forms against the plain ones, on random rows that reach the value limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "develop/pssdk/process/DemosaicKernels.h"
#if defined(__SSE2__)
#include "develop/pssdk/process/DemosaicKernelsSse2.h"
#endif

using namespace crwprocess::demosaic;

// Against a sort of each window, on rows of few distinct values (ties) and of
// the differences' whole range, at lengths around the loops' chunks.
TEST(DemosaicKernels, MedianRowIsTheMedianOfEachWindow) {
  std::mt19937 rng(20261224);
  for (int trial = 0; trial < 60; ++trial) {
    // Widths run from 2 to 179 in steps of 3, so the remainder after groups of four or eight keeps
    // changing.
    const int width = 2 + trial * 3;
    // Odd trials draw from only seven values, -3 to 3, so that windows are full of ties; even
    // trials use the whole range. Whole numbers of this size are exact in a float, which is why
    // the results can be compared for equality.
    const int spread = trial % 2 ? 3 : 65535;
    std::uniform_int_distribution<int> value(-spread, spread);
    std::vector<float> rows[3];
    for (auto& row : rows) {
      // One extra column at each end gives the windows at x = 1 and x = width their outer
      // neighbours.
      row.resize(static_cast<size_t>(width) + 2);
      for (float& v : row) v = static_cast<float>(value(rng));
    }
    // The filler marks the cells MedianRow must leave alone. Its range is half open, [1, width +
    // 1), so the first and last cells have to keep it.
    std::vector<float> out(rows[0].size(), 12345.0f);
    MedianRow(rows[0].data(), rows[1].data(), rows[2].data(), out.data(), 1, width + 1);
    for (int x = 1; x <= width; ++x) {
      float window[9];
      // Gathers the 3 x 3 window row by row: i = 5 gives row 1, column x + 1. After nth_element,
      // index 4 holds the fifth smallest of the nine, the median.
      for (int i = 0; i < 9; ++i) window[i] = rows[i / 3][static_cast<size_t>(x - 1 + i % 3)];
      std::nth_element(window, window + 4, window + 9);
      ASSERT_EQ(out[static_cast<size_t>(x)], window[4]) << "width " << width << " x " << x;
    }
    EXPECT_EQ(out[0], 12345.0f) << "outside the range";
    EXPECT_EQ(out.back(), 12345.0f) << "outside the range";
  }
}

#if defined(__SSE2__)
namespace {
constexpr int kW = 48, kH = 9, kRow = 4;  // the row under test and two rows either side

// Photosite values: uniform, or stuck at 0 / 65535 to hit the clamps.
std::vector<uint16_t> RandomPlane(std::mt19937& rng) {
  std::uniform_int_distribution<int> value(0, 65535), kind(0, 5);
  std::vector<uint16_t> plane(kW * kH);
  for (uint16_t& v : plane) {
    // One value in six is 0 and one in six is 65535; the rest are uniform.
    const int k = kind(rng);
    v = static_cast<uint16_t>(k == 0 ? 0 : k == 1 ? 65535 : value(rng));
  }
  return plane;
}

// Lab x 16 within the range the converter produces.
std::vector<int16_t> RandomLab(std::mt19937& rng, int lo, int hi) {
  std::uniform_int_distribution<int> value(lo, hi);
  std::vector<int16_t> plane(kW * kH);
  for (int16_t& v : plane) v = static_cast<int16_t>(value(rng));
  return plane;
}
}  // namespace

TEST(DemosaicKernels, Sse2FormsMatchThePlainOnes) {
  std::mt19937 rng(20261222);
  for (int trial = 0; trial < 200; ++trial) {
    const std::vector<uint16_t> cfa = RandomPlane(rng), g = RandomPlane(rng);
    const int row = kRow * kW;
    // Both parities are run because the green photosites shift by one column from one row of the
    // mosaic to the next.
    for (int greenParity = 0; greenParity < 2; ++greenParity) {
      // The green outputs are whole planes addressed through the row offset, while the red and
      // blue outputs below are single rows indexed by x alone.
      std::vector<uint16_t> gh(kW * kH), gv(kW * kH), gh8(kW * kH), gv8(kW * kH);
      // Red and blue: one row each of the four outputs, plain and vector.
      std::vector<uint16_t> rows[2][4];
      for (auto& form : rows)
        for (auto& r : form) r.assign(kW, 0);
      const RedBlueRows plain{rows[0][0].data(), rows[0][1].data(), rows[0][2].data(),
                              rows[0][3].data()};
      const RedBlueRows vector{rows[1][0].data(), rows[1][1].data(), rows[1][2].data(),
                               rows[1][3].data()};
      const char* const names[4] = {"own colour", "other colour", "own colour, mean",
                                    "other colour, mean"};
      // Offsets of one and two times kW reach the neighbouring rows. With kRow = 4 of 9 rows, even
      // the two-row reach stays inside the plane.
      const Lanes c{cfa.data() + row}, gr{g.data() + row}, cUp{cfa.data() + row - kW},
          gUp{g.data() + row - kW}, cDown{cfa.data() + row + kW}, gDown{g.data() + row + kW},
          cUp2{cfa.data() + row - 2 * kW}, cDown2{cfa.data() + row + 2 * kW};
      // The plain forms get the same row pointers as the vector ones, listed from top to bottom,
      // so both read identical input.
      const CfaWindow around{cUp2.row, cUp.row, c.row, cDown.row, cDown2.row};
      const RedBlueWindow window{cUp.row, c.row, cDown.row, gUp.row, gr.row, gDown.row};
      // Blocks start at x = 4, 12, 20, 28 and 36 and cover columns 4 to 43, which leaves four
      // columns on each side for reads beyond a block.
      for (int x = 4; x + 8 <= kW - 4; x += 8) {
        Green8(c, cUp, cDown, cUp2, cDown2, x, greenParity, gh8.data() + row, gv8.data() + row);
        RedBlue8(c, gr, cUp, gUp, cDown, gDown, x, greenParity, vector);
        for (int i = x; i < x + 8; ++i) {
          // With greenParity 0 the even columns are green, with 1 the odd ones. The vector forms
          // take the parity itself, the plain ones a flag for each photosite.
          const bool green = (i & 1) == greenParity;
          GreenAt(around, i, green, gh.data() + row, gv.data() + row);
          RedBlueAt(window, i, green, plain);
          const int p = row + i;
          ASSERT_EQ(gh8[p], gh[p]) << "green along the row, trial " << trial << " x " << i;
          ASSERT_EQ(gv8[p], gv[p]) << "green along the column, trial " << trial << " x " << i;
          for (int k = 0; k < 4; ++k)
            ASSERT_EQ(rows[1][k][i], rows[0][k][i])
                << names[k] << ", trial " << trial << " x " << i;
        }
      }
    }

    const auto l0 = RandomLab(rng, -300, 2100), a0 = RandomLab(rng, -9000, 9000),
               b0 = RandomLab(rng, -3600, 3600);
    const auto l1 = RandomLab(rng, -300, 2100), a1 = RandomLab(rng, -9000, 9000),
               b1 = RandomLab(rng, -3600, 3600);
    std::vector<int8_t> pref(kW * kH);
    // Builds the three-row window, above to below, from raw pointers into the planes. The planes
    // must therefore be named variables that outlive the window, as l0 to b1 do; a temporary would
    // leave it dangling.
    auto labRows = [&](const std::vector<int16_t>& l, const std::vector<int16_t>& a,
                       const std::vector<int16_t>& b) {
      auto at = [&](int r) { return LabRow{l.data() + r, a.data() + r, b.data() + r}; };
      return LabWindow{at(row - kW), at(row), at(row + kW)};
    };
    const LabWindow d0 = labRows(l0, a0, b0), d1 = labRows(l1, a1, b1);
    // The vector form works in whole groups and returns the column where it stopped, so only
    // columns from 4 up to that one are compared. The assertion on the next line keeps an empty
    // range from passing unnoticed.
    const int end = MeasureHomogeneity8(d0, d1, pref.data() + row, 4, kW - 4);
    ASSERT_GT(end, 4);
    for (int x = 4; x < end; ++x)
      ASSERT_EQ(pref[row + x], Preference(d0, d1, x))
          << "homogeneity, trial " << trial << " x " << x;

    // The choice of direction, from preferences in their range [-4, 4] (ties included).
    std::uniform_int_distribution<int> preference(-4, 4);
    // Overwrites the whole plane, not just the measured row, because the choice also receives the
    // preference rows above and below.
    for (int8_t& p : pref) p = static_cast<int8_t>(preference(rng));
    std::vector<uint16_t> planes[6];
    for (auto& plane : planes) plane = RandomPlane(rng);
    std::vector<uint16_t> green[2] = {std::vector<uint16_t>(kW), std::vector<uint16_t>(kW)};
    std::vector<float> red[2] = {std::vector<float>(kW), std::vector<float>(kW)};
    std::vector<float> blue[2] = {std::vector<float>(kW), std::vector<float>(kW)};
    ChoiceRows choice[2];
    // Both forms share the preference and source rows; only the last three pointers, the outputs,
    // differ. Form 0 is the plain one and form 1 the vector one.
    for (int form = 0; form < 2; ++form)
      choice[form] = {pref.data() + row - kW, pref.data() + row,      pref.data() + row + kW,
                      planes[0].data() + row, planes[1].data() + row, planes[2].data() + row,
                      planes[3].data() + row, planes[4].data() + row, planes[5].data() + row,
                      green[form].data(),     red[form].data(),       blue[form].data()};
    // Blocks start at 1, 9, 17 and 25, so columns 1 to 32 are compared and column 0 remains as the
    // left neighbour.
    for (int x = 1; x + 8 <= kW - 8; x += 8) {
      Choose8(choice[1], x);
      for (int i = x; i < x + 8; ++i) {
        ChooseAt(choice[0], i);
        ASSERT_EQ(green[1][i], green[0][i]) << "chosen green, trial " << trial << " x " << i;
        ASSERT_EQ(red[1][i], red[0][i]) << "chosen red, trial " << trial << " x " << i;
        ASSERT_EQ(blue[1][i], blue[0][i]) << "chosen blue, trial " << trial << " x " << i;
      }
    }
  }
}
#endif
