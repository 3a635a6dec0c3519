/*
 * Computes the weight a source sample gets at distance t from the filter's centre, and hands out
 * each curve by index from a constant table.
 */
#include "imagelib/FilterKernel.h"

#include <cmath>

namespace {
const float kPi = 3.14159265358979f;

// Open at one end so that a sample midway between two boxes counts once: 0.5 gives 1, -0.5 gives
// 0.
float Box(float t) { return (t > -0.5f && t <= 0.5f) ? 1.0f : 0.0f; }

float Triangle(float t) {
  t = std::fabs(t);
  return t < 1.0f ? 1.0f - t : 0.0f;
}

float Cubic(float t) {
  t = std::fabs(t);
  return t < 1.0f ? (2.0f * t - 3.0f) * t * t + 1.0f : 0.0f;
}

float Bell(float t) {
  t = std::fabs(t);
  if (t < 0.5f) return 0.75f - t * t;
  if (t < 1.5f) {
    float d = t - 1.5f;
    return 0.5f * d * d;
  }
  return 0.0f;
}

float BSpline(float t) {
  t = std::fabs(t);
  if (t < 1.0f) return 0.5f * t * t * t - t * t + 2.0f / 3.0f;
  if (t < 2.0f) {
    float d = 2.0f - t;
    return d * d * d / 6.0f;
  }
  return 0.0f;
}

float Sinc(float x) {
  // The limit at 0, where the division below would be 0 / 0.
  if (x == 0.0f) return 1.0f;
  x *= kPi;
  return std::sin(x) / x;
}

float Lanczos3(float t) {
  t = std::fabs(t);
  return t < 3.0f ? Sinc(t) * Sinc(t / 3.0f) : 0.0f;
}

// Mitchell-Netravali with B = C = 1/3.
float Mitchell(float t) {
  t = std::fabs(t);
  float t2 = t * t;
  if (t < 1.0f) return (7.0f * t * t2 - 12.0f * t2 + 16.0f / 3.0f) / 6.0f;
  if (t < 2.0f) return (-7.0f / 3.0f * t * t2 + 12.0f * t2 - 20.0f * t + 32.0f / 3.0f) / 6.0f;
  return 0.0f;
}

// The order must match the kFilter constants; the number is the distance beyond which the curve is
// zero.
const FilterKernel kKernels[kFilterCount] = {
    {Box, 0.5f},     {Triangle, 1.0f}, {Cubic, 1.0f},    {Bell, 1.5f},
    {BSpline, 2.0f}, {Lanczos3, 3.0f}, {Mitchell, 2.0f},
};
}  // namespace

const FilterKernel* GetFilterKernel(int index) {
  if (index < 0 || index >= kFilterCount) return nullptr;
  return &kKernels[index];
}
