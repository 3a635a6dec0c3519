// Per destination column (or row): the source pixels that contribute and
// their 16.16 fixed-point weights (65536 = 1.0), not normalised.
#pragma once

#include <cstdint>
#include <vector>

#include "imagelib/FilterKernel.h"

struct Contributor {
  int32_t index;
  int32_t weight;
};

class ContributorList {
 public:
  // Lists for `dstSize` positions over a source axis of `srcSize` pixels.
  bool Build(const FilterKernel& kernel, uint32_t srcSize, uint32_t dstSize);

  uint32_t size() const { return uint32_t(start_.size()) - 1; }
  const Contributor* begin(uint32_t i) const { return entries_.data() + start_[i]; }
  uint32_t count(uint32_t i) const { return start_[i + 1] - start_[i]; }

 private:
  std::vector<Contributor> entries_;
  std::vector<uint32_t> start_;
};

// Mirrors j at the edges until it lies inside 0..size-1 (a one-pixel axis included).
int32_t MirrorIndex(int64_t j, uint32_t size);
