// Exact area averaging for reductions, with 12-bit coverage weights
// (4096 = one whole output pixel or row) and 2048 rounding halves.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imagelib/Dib.h"
#include "imagelib/SharpenFilter.h"

class AreaReducer {
 public:
  // Output rows go to `output` (its size is the destination size; 8-bit grey or 24-bit).
  AreaReducer(uint32_t srcWidth, uint32_t srcHeight, Dib& output, bool sharpen);
  // One source row of expanded channels (1 or 3 per pixel).
  void FeedRow(const uint8_t* values);
  uint32_t written() const { return sharpen_ ? sharpen_->written() : produced_; }
  uint32_t wy() const { return wy_; }

 private:
  void ReduceRow(const uint8_t* full, uint8_t* out) const;

  uint32_t srcW_, srcH_, dstW_, dstH_, channels_;
  uint32_t wx_, wy_;
  uint32_t remaining_ = 4096;
  uint32_t produced_ = 0;
  Dib& output_;
  std::unique_ptr<SharpenFilter> sharpen_;
  std::vector<uint32_t> accumulators_;
  std::vector<uint8_t> full_;
  std::vector<uint8_t> reduced_;
};
