// Per destination column (or row): the source pixels that contribute and
// their 16.16 fixed-point weights (65536 = 1.0). Destination and source pixel
// centres line up, and every list's weights add up to exactly 65536, so a
// flat area stays flat.
#pragma once

#include <cstdint>
#include <memory>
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

// The lists of one axis, built once for each kernel and pair of sizes among
// the last few asked for: a folder of one camera's files enlarges the same
// preview size every time, and the kernel's sines cost more than the filter.
// Null when memory runs out.
std::shared_ptr<const ContributorList> SharedContributorList(const FilterKernel& kernel,
                                                             uint32_t srcSize, uint32_t dstSize);

// j reflected into 0..size-1 about the edges, both ends alike (a one-pixel axis included).
int32_t MirrorIndex(int64_t j, uint32_t size);

// Source position (in source pixels) of the centre of destination pixel i.
float SourceCentre(uint32_t i, float scale);

// Turns one list's kernel values into 16.16 weights that sum to exactly
// 65536; the rounding remainder goes to the largest weight.
void QuantiseWeights(const float* values, uint32_t n, int32_t* weights);
