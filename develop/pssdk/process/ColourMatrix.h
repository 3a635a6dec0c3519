// 3x3 colour matrices and the camera -> sRGB matrix derived from a camera's XYZ -> camera matrix.
#pragma once

#include <array>

namespace crwprocess {

using Matrix3 = std::array<std::array<double, 3>, 3>;

Matrix3 Multiply(const Matrix3& a, const Matrix3& b);
// Throws std::domain_error when the matrix is singular.
Matrix3 Invert(const Matrix3& m);
std::array<double, 3> Apply(const Matrix3& m, const std::array<double, 3>& v);

// Linear sRGB (D65) -> CIE XYZ.
const Matrix3& SrgbToXyz();

// sRGB -> camera through XYZ D65, each row scaled to sum 1 so that white-balanced
// camera white (1,1,1) is sRGB white. `xyzToCamera` is in Adobe's form (x 10000).
Matrix3 SrgbToCamera(const Matrix3& xyzToCameraTimes10000);
// Inverse of SrgbToCamera: white-balanced camera RGB -> linear sRGB.
Matrix3 CameraToSrgb(const Matrix3& xyzToCameraTimes10000);
// The white-balance multipliers that make D65 white neutral, smallest 1.
std::array<double, 3> D65Multipliers(const Matrix3& xyzToCameraTimes10000);

}  // namespace crwprocess
