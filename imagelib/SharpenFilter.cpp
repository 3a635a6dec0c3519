/*
 * Keeps the last three rows in a ring indexed by row number mod 3 and writes a row once the one
 * below it has arrived. After the last row the caller must call Receive once more to bring out the
 * held one, unless a side is under 3 and rows pass straight through. Calls beyond that write
 * nothing.
 */
#include "imagelib/SharpenFilter.h"

#include <cstring>

SharpenFilter::SharpenFilter(Dib& output, uint32_t width, uint32_t height, uint32_t bits)
    : output_(output),
      width_(width),
      height_(height),
      channels_(bits / 8),
      stride_(DibStride(bits, width)) {
  for (auto& r : rows_) r.assign(stride_, 0);
}

void SharpenFilter::Write(const uint8_t* row) {
  if (written_ >= height_) return;
  std::memcpy(output_.row(written_), row, size_t(width_) * channels_);
  ++written_;
}

void SharpenFilter::Receive(const uint8_t* row) {
  const uint32_t k = received_++;
  if (width_ < 3 || height_ < 3) {
    Write(row);
    return;
  }
  if (k > height_) return;
  if (k == height_) {  // the flush after the last row
    Write(rows_[(k - 1) % 3].data());
    return;
  }
  std::memcpy(rows_[k % 3].data(), row, size_t(width_) * channels_);
  if (k == 1) Write(rows_[0].data());
  if (k >= 2)
    WriteSharpened(rows_[(k - 2) % 3].data(), rows_[(k - 1) % 3].data(), rows_[k % 3].data());
}

void SharpenFilter::WriteSharpened(const uint8_t* a, const uint8_t* c, const uint8_t* b) {
  if (written_ >= height_) return;
  uint8_t* out = output_.row(written_++);
  const uint32_t n = channels_;
  const uint32_t last = (width_ - 1) * n;
  std::memcpy(out, c, n);
  std::memcpy(out + last, c + last, n);
  for (uint32_t i = n; i < last; ++i) {
    // The weights add up to 28 - 8 - 4 = 16, so flat areas keep their value after the shift by 4.
    // A centre of 100 among 90s gives 1720, then 107.
    int32_t s = 28 * c[i] - 2 * (c[i - n] + c[i + n] + a[i] + b[i]) -
                (a[i - n] + a[i + n] + b[i - n] + b[i + n]);
    out[i] = s < 0 ? 0 : (s > 4080 ? 255 : uint8_t((s + 7) >> 4));
  }
}
