// Shutter times and f-numbers as the camera marks them, from the exact
// values its APEX codes stand for.
#include <gtest/gtest.h>

#include <cmath>

#include "core/ShotFractions.h"

namespace {

struct Case {
  double exact;
  uint32_t n, d;
};

void Expect(Rational (*convert)(double), const Case& c) {
  Rational r = convert(c.exact);
  EXPECT_EQ(r.numerator, c.n) << c.exact << " gave " << r.numerator << "/" << r.denominator;
  EXPECT_EQ(r.denominator, c.d) << c.exact << " gave " << r.numerator << "/" << r.denominator;
}

TEST(ShotFractions, ShutterTimesTakeTheMarkedStep) {
  const Case cases[] = {
      {std::exp2(-7), 1, 125},         // Tv 7
      {std::exp2(-6), 1, 60},          // Tv 6
      {std::exp2(-20.0 / 3), 1, 100},  // Tv 6 2/3
      {std::exp2(-6.5), 1, 90},        // a half stop
      {std::exp2(-13), 1, 8000},
      {std::exp2(-1), 1, 2},
      {std::exp2(-1.0 / 3), 4, 5},   // 0"8
      {std::exp2(-5.0 / 3), 3, 10},  // 0"3
      {1, 1, 1},
      {std::exp2(4.0 / 3), 5, 2},    // 2"5
      {std::exp2(1.0 / 3), 13, 10},  // 1"3
      {std::exp2(4), 15, 1},
      {std::exp2(-14), 1, 16384},  // faster than any mark: the exact 1/N
      {std::exp2(5.5), 91, 2},     // 45 s, past the marks: in half seconds
      {std::exp2(6), 64, 1},
      {0, 0, 1},
  };
  for (const Case& c : cases) Expect(ExposureTimeFraction, c);
}

TEST(ShotFractions, FNumbersTakeTheMarkedStopInTenths) {
  const Case cases[] = {
      {std::exp2(5.0 / 2), 56, 10},       // Av 5: 5.657
      {std::exp2(3.0 / 2), 28, 10},       // Av 3
      {std::exp2(16.0 / 3 / 2), 63, 10},  // Av 5 1/3
      {std::exp2(3.5 / 2), 35, 10},       // Av 3.5: 3.36, the half stop f/3.5
      {std::exp2(7.0 / 2), 110, 10},      // Av 7
      {std::exp2(11.0 / 2), 450, 10},     // Av 11: 45.25
      {50.0, 500, 10},                    // no mark near: one decimal
      {0, 0, 1},
  };
  for (const Case& c : cases) Expect(FNumberFraction, c);
}

}  // namespace
