// The three 8 × 8 ordered-dither matrices (thresholds 0..63), row by row.
// M1 is M0 with its rows rotated by five; M2 is its own arrangement with 26
// and 50 occurring twice, as the tables have always been.
#pragma once

#include <cstdint>

extern const uint8_t kDitherM0[64];
extern const uint8_t kDitherM1[64];
extern const uint8_t kDitherM2[64];
