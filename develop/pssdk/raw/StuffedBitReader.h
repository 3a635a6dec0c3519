// Most-significant-bit-first reader over a JPEG-style byte-stuffed stream
// (0xff 0x00 stands for 0xff). Past the end it supplies zero bits and
// remembers how many; overrun() then tells a truncated stream from a complete
// one. The stream carries no markers, so 0xff followed by anything but 0x00
// is damage: the byte after it is dropped as if it were the stuffing, which
// keeps the bits after it in step when the damage hit that byte, and
// badStuffing() counts the places.
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/ByteView.h"

class StuffedBitReader {
 public:
  // Reads nothing outside the stream's view; kept inline, it is the inner loop.
  explicit StuffedBitReader(ByteView stream)
      : p_(stream.data()), end_(stream.data() + stream.size()) {}

  // Up to 25 bits, without consuming them.
  uint32_t peek(unsigned n) {
    if (bits_ < n) refill();
    return uint32_t(buf_ >> (64 - n));
  }
  void skip(unsigned n) {
    buf_ <<= n;
    bits_ -= n;
  }
  uint32_t get(unsigned n) {
    if (n == 0) return 0;
    uint32_t v = peek(n);
    skip(n);
    return v;
  }
  // True once a consumed bit came from beyond the real data.
  bool overrun() const { return padded_ > bits_; }
  uint32_t badStuffing() const { return badStuffing_; }

 private:
  void refill() {
    while (bits_ <= 56) {
      uint32_t c = 0;
      if (p_ < end_) {
        c = *p_++;
        if (c == 0xff) {
          if (p_ < end_) {
            if (*p_ != 0) ++badStuffing_;
            ++p_;
          }
        }
      } else {
        padded_ += 8;
      }
      buf_ |= uint64_t(c) << (56 - bits_);
      bits_ += 8;
    }
  }

  const uint8_t* p_;
  const uint8_t* end_;
  uint64_t buf_ = 0;
  unsigned bits_ = 0;    // valid bits at the top of buf_
  uint64_t padded_ = 0;  // zero bits supplied past the data (counts only the tail)
  uint32_t badStuffing_ = 0;
};
