/*
 * Derives colour matrices and white-balance factors from a camera's XYZ matrix. SrgbToCamera,
 * which CameraToSrgb inverts, and D65Multipliers start from the same unnormalised product: the
 * first divides each row by its sum, the second turns those sums into multipliers, so together
 * they keep the whole product up to one overall scale. Sums or determinants too close to zero
 * throw std::domain_error.
 */
#include "develop/pssdk/process/ColourMatrix.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace crwprocess {

namespace {
// IEC 61966-2-1 primaries, D65 white.
const Matrix3 kSrgbToXyz = {{{0.412453, 0.357580, 0.180423},
                             {0.212671, 0.715160, 0.072169},
                             {0.019334, 0.119193, 0.950227}}};

Matrix3 UnnormalisedSrgbToCamera(const Matrix3& xyzToCamera) {
  Matrix3 scaled{};
  for (size_t r = 0; r < 3; ++r)
    for (size_t c = 0; c < 3; ++c) scaled[r][c] = xyzToCamera[r][c] / 10000.0;
  return Multiply(scaled, kSrgbToXyz);
}
}  // namespace

Matrix3 Multiply(const Matrix3& a, const Matrix3& b) {
  // The loops add onto this, so it has to start at zero.
  Matrix3 out{};
  for (size_t r = 0; r < 3; ++r)
    for (size_t c = 0; c < 3; ++c)
      for (size_t k = 0; k < 3; ++k) out[r][c] += a[r][k] * b[k][c];
  return out;
}

Matrix3 Invert(const Matrix3& m) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  // The negated comparison also catches NaN, which `fabs(det) <= 1e-12` would let through.
  if (!(std::fabs(det) > 1e-12)) throw std::domain_error("singular colour matrix");
  Matrix3 inv{};
  // Adjugate over determinant: element [i][j] is the cofactor of m[j][i], hence the swapped
  // indices.
  inv[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
  inv[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
  inv[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
  inv[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
  inv[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
  inv[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
  inv[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
  inv[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
  inv[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
  return inv;
}

std::array<double, 3> Apply(const Matrix3& m, const std::array<double, 3>& v) {
  return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
          m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
          m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

const Matrix3& SrgbToXyz() { return kSrgbToXyz; }

Matrix3 SrgbToCamera(const Matrix3& xyzToCamera) {
  Matrix3 m = UnnormalisedSrgbToCamera(xyzToCamera);
  for (auto& row : m) {
    const double sum = row[0] + row[1] + row[2];
    if (!(std::fabs(sum) > 1e-9)) throw std::domain_error("degenerate colour matrix row");
    for (double& v : row) v /= sum;
  }
  return m;
}

Matrix3 CameraToSrgb(const Matrix3& xyzToCamera) { return Invert(SrgbToCamera(xyzToCamera)); }

std::array<double, 3> D65Multipliers(const Matrix3& xyzToCamera) {
  const Matrix3 m = UnnormalisedSrgbToCamera(xyzToCamera);
  std::array<double, 3> mul{};
  for (size_t r = 0; r < 3; ++r) {
    const double sum = m[r][0] + m[r][1] + m[r][2];
    // No fabs here, unlike SrgbToCamera: a negative sum would give a negative multiplier.
    if (!(sum > 1e-9)) throw std::domain_error("degenerate colour matrix row");
    mul[r] = 1.0 / sum;
  }
  // Row sums 0.4, 0.8 and 0.5 give 2.5, 1.25 and 2, which divided by the least, 1.25, become 2, 1
  // and 1.6.
  const double least = std::min({mul[0], mul[1], mul[2]});
  for (double& v : mul) v /= least;
  return mul;
}

}  // namespace crwprocess
