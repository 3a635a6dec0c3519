// A float as the nearest fraction with numerator and denominator of at least
// 1 and a sum of at most 499, searched from small sums to large; the best
// error is kept as a 32-bit float, which decides between equal fractions.
#pragma once

#include <cstdint>

struct Rational {
  uint32_t numerator;
  uint32_t denominator;
};

// 0 and NaN give 0 / 1; values below 0 give 1 / 498, values from 498 up 498 / 1.
Rational FloatToRational(float x);
