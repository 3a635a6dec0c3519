// Per destination column (or row): the source pixels that contribute and
// their 16.16 fixed-point weights (65536 = 1.0). Destination and source pixel
// centres line up, and every list's weights add up to exactly 65536, so a
// flat area stays flat.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "imagelib/FilterKernel.h"

struct Contributor {
  int32_t index;
  int32_t weight;
};

// The first 16-byte boundary in a buffer of 16-bit lanes with eight to spare
// (the heap may align to 8 bytes only): where SSE2 loops load them whole.
inline int16_t* AlignedLanes(int16_t* lanes) {
  return reinterpret_cast<int16_t*>((reinterpret_cast<uintptr_t>(lanes) + 15) & ~uintptr_t(15));
}
inline const int16_t* AlignedLanes(const int16_t* lanes) {
  return AlignedLanes(const_cast<int16_t*>(lanes));
}

class ContributorList {
 public:
  // Lists for `dstSize` positions over a source axis of `srcSize` pixels.
  bool Build(const FilterKernel& kernel, uint32_t srcSize, uint32_t dstSize);

  uint32_t size() const { return uint32_t(start_.size()) - 1; }
  const Contributor* begin(uint32_t i) const { return entries_.data() + start_[i]; }
  uint32_t count(uint32_t i) const { return start_[i + 1] - start_[i]; }

  // The same sums in the form of the SSE2 loops: per position steps()
  // steps, each a pair of neighbouring source positions p, p + 1 (p from -1,
  // the pixel before the first, to the last; a position outside the axis
  // has weight 0) with 16-bit weights, eight lanes a step (the two weights
  // four times over, 16-byte aligned). A weight past 16 bits takes several
  // steps; positions with fewer end on steps of zero weights, so that every
  // position has as many. No steps (0) when a weight would take too many.
  uint32_t steps() const { return steps_; }
  const int32_t* pairStarts(uint32_t i) const { return pairStarts_.data() + size_t(i) * steps_; }
  const int16_t* pairWeights(uint32_t i) const {
    return AlignedLanes(pairWeights_.data()) + size_t(i) * steps_ * 8;
  }

 private:
  void BuildPairs();

  std::vector<Contributor> entries_;
  std::vector<uint32_t> start_;
  uint32_t steps_ = 0;
  std::vector<int32_t> pairStarts_;
  std::vector<int16_t> pairWeights_;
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
