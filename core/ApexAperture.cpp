/*
 * Converts an f-number to APEX units: 8 gives 6.
 */
#include "core/ApexAperture.h"

#include <cmath>

float ApexAperture(float fNumber) {
  if (!(fNumber > 0)) return 0;
  return float(2.0 * std::log2(double(fNumber)));
}
