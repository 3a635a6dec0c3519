#include "core/RationalSearch.h"

#include <cmath>

Rational FloatToRational(float x) {
  if (x == 0 || x != x) return {0, 1};
  // Past the fractions' ends the nearest is the end; the float error could not tell.
  if (x < 0) return {1, 498};
  if (x >= 498) return {498, 1};
  Rational best = {1, 1};
  float bestError = HUGE_VALF;
  for (uint32_t sum = 2; sum < 500; ++sum) {
    for (uint32_t n = 1; n < sum; ++n) {
      uint32_t d = sum - n;
      double e = double(n) / double(d) - double(x);
      if (e == 0) return {n, d};
      if (std::fabs(e) < bestError) {
        best = {n, d};
        bestError = float(std::fabs(e));
      }
    }
  }
  return best;
}
