#include "core/RationalSearch.h"

#include <cmath>

Rational FloatToRational(float x) {
  if (x == 0 || x != x) return {0, 1};
  Rational best = {0xFFFFFFFFu, 0xFFFFFFFFu};
  float bestError = 1e8f;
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
