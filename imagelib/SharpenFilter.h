// 3 × 3 sharpening of reduced rows as they arrive, one row behind; the first
// and last rows and the first and last pixel of each row stay unchanged.
#pragma once

#include <cstdint>
#include <vector>

#include "imagelib/Dib.h"

class SharpenFilter {
 public:
  // Rows are written into `output` (width × height, 8 or 24 bits) in order.
  SharpenFilter(Dib& output, uint32_t width, uint32_t height, uint32_t bits);
  void Receive(const uint8_t* row);
  uint32_t written() const { return written_; }

 private:
  void Write(const uint8_t* row);
  void WriteSharpened(const uint8_t* above, const uint8_t* centre, const uint8_t* below);

  Dib& output_;
  uint32_t width_, height_, channels_, stride_;
  std::vector<uint8_t> rows_[3];
  uint32_t received_ = 0;
  uint32_t written_ = 0;
};
