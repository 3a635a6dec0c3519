/*
 * Shrinks a picture by area averaging, one source row at a time, in fixed point where 4096 is the
 * full weight of an output pixel. FeedRow blends rows vertically at source width; once an output
 * row has its full weight, ReduceRow averages it horizontally, and the result goes into the output
 * or to the sharpening filter. The output must not be larger than the source, since one fed row
 * completes at most one output row.
 */
#include "imagelib/AreaReducer.h"

#include <cstring>

#include "imagelib/MulDiv.h"

namespace {
// A weight of 0 (a ratio beyond 4096:1) would never complete a pixel.
uint32_t Weight(uint32_t dst, uint32_t src) {
  int32_t w = KMulDiv(int32_t(dst), 4096, int32_t(src));
  return w < 1 ? 1 : uint32_t(w);
}
}  // namespace

AreaReducer::AreaReducer(uint32_t srcWidth, uint32_t srcHeight, Dib& output, bool sharpen)
    : srcW_(srcWidth),
      srcH_(srcHeight),
      dstW_(output.width()),
      dstH_(output.height()),
      channels_(output.bitCount() / 8),
      wx_(Weight(dstW_, srcW_)),
      wy_(Weight(dstH_, srcH_)),
      output_(output) {
  // Starting at 2048, half of 4096, makes the later shift by 12 round to nearest.
  accumulators_.assign(size_t(srcW_) * channels_, 2048);
  full_.assign(size_t(srcW_) * channels_, 0);
  if (sharpen) {
    reduced_.assign(DibStride(output.bitCount(), dstW_), 0);
    sharpen_.reset(new SharpenFilter(output, dstW_, dstH_, output.bitCount()));
  }
}

void AreaReducer::FeedRow(const uint8_t* values) {
  const size_t n = size_t(srcW_) * channels_;
  if (produced_ >= dstH_) {
    if (sharpen_) sharpen_->Receive(reduced_.data());
    return;
  }
  uint32_t* acc = accumulators_.data();
  // This row completes the output row and its surplus weight opens the next one. From 3 rows to 2
  // the weight is 2731: the second row gives 1365 to the first output row and carries 1366 over.
  if (wy_ >= remaining_) {
    const uint32_t r = remaining_, rest = wy_ - remaining_;
    for (size_t i = 0; i < n; ++i) {
      full_[i] = uint8_t((values[i] * r + acc[i]) >> 12);
      acc[i] = 2048 + values[i] * rest;
    }
    if (sharpen_) {
      ReduceRow(full_.data(), reduced_.data());
      sharpen_->Receive(reduced_.data());
    } else {
      ReduceRow(full_.data(), output_.row(produced_));
    }
    ++produced_;
    remaining_ = 4096 - rest;
    return;
  }
  for (size_t i = 0; i < n; ++i) acc[i] += values[i] * wy_;
  remaining_ -= wy_;
}

void AreaReducer::ReduceRow(const uint8_t* full, uint8_t* out) const {
  const uint32_t ch = channels_;
  if (srcW_ == dstW_) {
    std::memcpy(out, full, size_t(srcW_) * ch);
    return;
  }
  // Room for three channels at most.
  uint32_t acc[3] = {2048, 2048, 2048};
  uint32_t c = 4096;
  uint32_t emitted = 0;
  // The source pixels may run out before every output pixel is complete
  // (MulDiv rounding); the last one is then used again.
  for (uint32_t x = 0; emitted < dstW_; ++x) {
    const uint8_t* v = full + size_t(x < srcW_ ? x : srcW_ - 1) * ch;
    if (wx_ >= c) {
      const uint32_t rest = wx_ - c;
      for (uint32_t k = 0; k < ch; ++k) {
        out[size_t(emitted) * ch + k] = uint8_t((acc[k] + v[k] * c) >> 12);
        acc[k] = 2048 + v[k] * rest;
      }
      ++emitted;
      c = 4096 - rest;
    } else {
      for (uint32_t k = 0; k < ch; ++k) acc[k] += v[k] * wx_;
      c -= wx_;
    }
    if (x >= srcW_ && x - srcW_ > 2 * 4096 * size_t(dstW_)) break;  // cannot happen with wx ≥ 1
  }
}
