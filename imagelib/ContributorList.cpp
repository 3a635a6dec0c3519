#include "imagelib/ContributorList.h"

#include <cmath>

int32_t MirrorIndex(int64_t j, uint32_t size) {
  const int64_t n = size;
  // Each reflection shrinks |j| or lands inside, so this ends; the bound is a backstop.
  for (int step = 0; step < 64 && (j < 0 || j >= n); ++step) j = j < 0 ? -j : 2 * n - j - 1;
  if (j < 0) j = 0;
  if (j >= n) j = n - 1;
  return int32_t(j);
}

bool ContributorList::Build(const FilterKernel& kernel, uint32_t srcSize, uint32_t dstSize) {
  entries_.clear();
  start_.assign(1, 0);
  if (srcSize == 0 || dstSize == 0) return false;
  // volatile keeps x87 excess precision out of the single-precision arithmetic.
  volatile float scale = float(dstSize) / float(srcSize);
  const bool reduce = scale < 1.0f;
  volatile float width = reduce ? kernel.support / scale : kernel.support;
  const float fscale = reduce ? 1.0f / scale : 1.0f;
  start_.reserve(size_t(dstSize) + 1);
  entries_.reserve(size_t(dstSize) * (size_t(2.0f * width + 1.0f) + 1));
  for (uint32_t i = 0; i < dstSize; ++i) {
    volatile float centre = float(i) / scale;
    float lo = centre - width, hi = centre + width;
    int64_t first = int64_t(std::ceil(lo));
    int64_t last = int64_t(std::floor(hi));
    for (int64_t j = first; j <= last; ++j) {
      volatile float t = (centre - float(j));
      float weight;
      if (reduce) {
        volatile float u = t / fscale;
        weight = kernel.f(u) / fscale;
      } else {
        weight = kernel.f(t);
      }
      volatile float scaled = weight * 65536.0f;
      entries_.push_back({MirrorIndex(j, srcSize), int32_t(scaled)});
    }
    start_.push_back(uint32_t(entries_.size()));
  }
  return true;
}
