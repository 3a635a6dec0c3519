// Most-significant-bit-first writer producing a JPEG-style byte-stuffed
// stream: every 0xff byte is followed by 0x00.
#pragma once

#include <cstdint>
#include <vector>

class StuffedBitWriter {
 public:
  explicit StuffedBitWriter(std::vector<uint8_t>& out) : out_(out) {}

  // len <= 25
  void put(uint32_t bits, unsigned len) {
    acc_ = (acc_ << len) | (bits & ((uint32_t(1) << len) - 1));
    count_ += len;
    while (count_ >= 8) {
      count_ -= 8;
      uint8_t b = uint8_t(acc_ >> count_);
      out_.push_back(b);
      if (b == 0xff) {
        out_.push_back(0);
        wroteFF_ = true;
      }
    }
  }
  // Pads the last byte with one bits.
  void flush() {
    if (count_) put(0xff, 8 - count_);
  }
  bool wroteFF() const { return wroteFF_; }

 private:
  std::vector<uint8_t>& out_;
  uint64_t acc_ = 0;
  unsigned count_ = 0;
  bool wroteFF_ = false;
};
