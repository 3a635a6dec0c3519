/*
 * Builds the matrices between sRGB and four camera channels, and the white balance, from one
 * XYZ-to-camera matrix. Both directions start from the same unnormalised product; its row sums are
 * either divided out or turned into multipliers.
 */
#include "develop/pssdk/process/QuadColourMatrix.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "develop/pssdk/process/ColourMatrix.h"

namespace crwprocess {

namespace {
Matrix43 UnnormalisedSrgbToCamera(const Matrix43& xyzToCamera) {
  const Matrix3& toXyz = SrgbToXyz();
  Matrix43 out{};
  for (size_t r = 0; r < 4; ++r)
    for (size_t c = 0; c < 3; ++c)
      for (size_t k = 0; k < 3; ++k) out[r][c] += xyzToCamera[r][k] / 10000.0 * toXyz[k][c];
  return out;
}

double RowSum(const std::array<double, 3>& row) { return row[0] + row[1] + row[2]; }
}  // namespace

Matrix43 SrgbToQuadCamera(const Matrix43& xyzToCamera) {
  Matrix43 m = UnnormalisedSrgbToCamera(xyzToCamera);
  for (auto& row : m) {
    const double sum = RowSum(row);
    // The negated test also catches NaN. A negative sum passes here, though QuadD65Multipliers
    // refuses it.
    if (!(std::fabs(sum) > 1e-9)) throw std::domain_error("degenerate colour matrix row");
    for (double& v : row) v /= sum;
  }
  return m;
}

Matrix34 QuadCameraToSrgb(const Matrix43& xyzToCamera) {
  const Matrix43 a = SrgbToQuadCamera(xyzToCamera);
  Matrix3 normal{};  // A^T A
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 3; ++j)
      for (size_t r = 0; r < 4; ++r) normal[i][j] += a[r][i] * a[r][j];
  // The result is (A^T A)^-1 A^T. As A's rows sum to 1, A takes (1,1,1) to (1,1,1,1), and this
  // inverse takes it back.
  const Matrix3 inv = Invert(normal);
  Matrix34 out{};
  for (size_t i = 0; i < 3; ++i)
    for (size_t r = 0; r < 4; ++r)
      for (size_t k = 0; k < 3; ++k) out[i][r] += inv[i][k] * a[r][k];
  return out;
}

std::array<double, 4> QuadD65Multipliers(const Matrix43& xyzToCamera) {
  const Matrix43 m = UnnormalisedSrgbToCamera(xyzToCamera);
  std::array<double, 4> mul{};
  for (size_t r = 0; r < 4; ++r) {
    const double sum = RowSum(m[r]);
    if (!(sum > 1e-9)) throw std::domain_error("degenerate colour matrix row");
    // A row sum is the channel's response to sRGB white, so its reciprocal evens the channels out.
    // Sums 0.5, 0.8, 0.4, 0.25 give 2, 1.25, 2.5, 4, and after division by the least 1.6, 1, 2,
    // 3.2.
    mul[r] = 1.0 / sum;
  }
  const double least = *std::min_element(mul.begin(), mul.end());
  for (double& v : mul) v /= least;
  return mul;
}

}  // namespace crwprocess
