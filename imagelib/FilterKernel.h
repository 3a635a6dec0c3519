// The seven resampling kernels, evaluated in single precision.
#pragma once

struct FilterKernel {
  float (*f)(float t);
  float support;
};

constexpr int kFilterBox = 0, kFilterTriangle = 1, kFilterCubic = 2, kFilterBell = 3,
              kFilterBSpline = 4, kFilterLanczos3 = 5, kFilterMitchell = 6;
constexpr int kFilterCount = 7;

// Null for an index outside 0..6.
const FilterKernel* GetFilterKernel(int index);
