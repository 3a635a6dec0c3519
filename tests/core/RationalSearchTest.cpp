// The fraction search of the metadata list, on its documented cases.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/RationalSearch.h"

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

TEST(RationalSearch, GivesTheDocumentedFractions) {
  // The fractions are compared as the search finds them, without reducing: 5.6 must give 420/75,
  // although 28/5 is the same number. Zero and NaN both give 0/1. Values too large to represent,
  // infinity included, end at 498/1, and negative ones at 1/498.
  const struct {
    float x;
    uint32_t n, d;
  } cases[] = {
      {0.0f, 0, 1},        {std::numeric_limits<float>::quiet_NaN(), 0, 1},
      {0.5f, 1, 2},        {2.0f, 2, 1},
      {0.25f, 1, 4},       {100.0f, 100, 1},
      {5.6f, 420, 75},     {3.3f, 363, 110},
      {2.8f, 364, 130},    {7.1f, 426, 60},
      {0.1f, 45, 450},     {1.0f / 3, 124, 372},
      {1000.0f, 498, 1},   {-1.0f, 1, 498},
      {-0.5f, 1, 498},     {180.0f, 180, 1},
      {kInfinity, 498, 1}, {-kInfinity, 1, 498},
      {1e8f, 498, 1},      {3e9f, 498, 1},
      {3.4e38f, 498, 1},   {-1e9f, 1, 498},
  };
  for (const auto& c : cases) {
    Rational r = FloatToRational(c.x);
    // Both parts are checked, since 45/450 and 1/10 would pass a comparison of quotients.
    EXPECT_EQ(r.numerator, c.n) << "x = " << c.x << ": got " << r.numerator << "/" << r.denominator;
    EXPECT_EQ(r.denominator, c.d) << "x = " << c.x << ": got " << r.numerator << "/"
                                  << r.denominator;
  }
}

}  // namespace
