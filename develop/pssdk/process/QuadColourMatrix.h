// Colour matrices of four-colour (CMYG) sensors: four camera channels against three
// primaries, so the way back to sRGB is a least-squares (pseudo-) inverse.
#pragma once

#include <array>

namespace crwprocess {

using Matrix43 = std::array<std::array<double, 3>, 4>;  // sRGB -> 4 camera channels
using Matrix34 = std::array<std::array<double, 4>, 3>;  // 4 camera channels -> sRGB

// sRGB -> camera through XYZ D65, each row scaled to sum 1, so that white-balanced
// camera white (1,1,1,1) is sRGB white. `xyzToCamera` is in Adobe's form (x 10000).
// Throws std::domain_error for a row that sums to zero.
Matrix43 SrgbToQuadCamera(const Matrix43& xyzToCameraTimes10000);
// Least-squares inverse of SrgbToQuadCamera; maps (1,1,1,1) to (1,1,1).
// Throws std::domain_error when the four rows span less than three dimensions.
Matrix34 QuadCameraToSrgb(const Matrix43& xyzToCameraTimes10000);
// Multipliers that make D65 white neutral, smallest 1.
std::array<double, 4> QuadD65Multipliers(const Matrix43& xyzToCameraTimes10000);

}  // namespace crwprocess
