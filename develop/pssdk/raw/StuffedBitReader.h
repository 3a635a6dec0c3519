// Most-significant-bit-first reader over a JPEG-style byte-stuffed stream
// (0xff 0x00 stands for 0xff). Past the end it supplies zero bits and
// remembers how many; overrun() then tells a truncated stream from a complete
// one. The stream carries no markers, so 0xff followed by anything but 0x00
// is damage: the byte after it is dropped as if it were the stuffing, which
// keeps the bits after it in step when the damage hit that byte, and
// badStuffing() counts the places.
//
// The stream is in memory whole, or comes a window at a time from a
// ByteSource. A window serves one reader at a time, which is not copied
// (copies would share it); a reader comes back to a place it noted with
// position() on a new reader.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "util/ByteSource.h"
#include "util/ByteView.h"

// A reader's place: the stream byte it takes next and the bits it holds.
struct StuffedBitPosition {
  uint64_t byte = 0;
  uint64_t buf = 0;
  unsigned bits = 0;
  uint64_t padded = 0;
  uint32_t badStuffing = 0;
};

// length bytes of a source from offset on, held a window at a time.
class StuffedBitWindow {
 public:
  static constexpr size_t kDefaultSize = size_t(128) << 10;
  StuffedBitWindow(const ByteSource& source, uint64_t offset, uint64_t length,
                   size_t size = kDefaultSize)
      : source_(source), offset_(offset), length_(length), size_(size ? size : 1) {}

  // The stream from `at` on, as far as the window reaches; empty at the end.
  // Throws ByteViewError when the source cannot be read.
  ByteView Load(uint64_t at) {
    if (at >= length_) return ByteView();
    // A window still holding a good run from `at` on serves again.
    const uint64_t held =
        at >= start_ && at - start_ < bytes_.size() ? bytes_.size() - (at - start_) : 0;
    if (held < std::min<uint64_t>(kKeepAtLeast, length_ - at)) {
      const size_t n = size_t(std::min<uint64_t>(size_, length_ - at));
      bytes_.resize(n);
      start_ = at;
      if (!source_.Read(offset_ + at, n, bytes_.data())) {
        bytes_.clear();
        throw ByteViewError();
      }
    }
    return ByteView(bytes_.data() + (at - start_), size_t(start_ + bytes_.size() - at));
  }

 private:
  static constexpr uint64_t kKeepAtLeast = 4096;
  const ByteSource& source_;
  uint64_t offset_, length_;
  size_t size_;
  uint64_t start_ = 0;  // stream offset of bytes_[0]
  std::vector<uint8_t> bytes_;
};

class StuffedBitReader {
 public:
  // Reads nothing outside the stream's view; kept inline, it is the inner loop.
  explicit StuffedBitReader(ByteView stream)
      : p_(stream.data()), end_(stream.data() + stream.size()), base_(stream.data()) {}
  // From a place noted on the same stream (the start: a default position).
  StuffedBitReader(StuffedBitWindow& window, const StuffedBitPosition& from) : window_(&window) {
    buf_ = from.buf;
    bits_ = from.bits;
    padded_ = from.padded;
    badStuffing_ = from.badStuffing;
    Move(from.byte);
  }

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

  StuffedBitPosition position() const {
    return {baseOffset_ + uint64_t(p_ - base_), buf_, bits_, padded_, badStuffing_};
  }

 private:
  void Move(uint64_t at) {
    const ByteView w = window_->Load(at);
    p_ = base_ = w.data();
    end_ = p_ + w.size();
    baseOffset_ = at;
  }
  // The next window when this one is used up; false at the stream's end.
  bool More() {
    if (p_ < end_) return true;
    if (!window_) return false;
    Move(baseOffset_ + uint64_t(p_ - base_));
    return p_ < end_;
  }

  void refill() {
    while (bits_ <= 56) {
      // Eight bytes without 0xff among them go in at once.
      if (end_ - p_ >= 8) {
        uint64_t w;
        std::memcpy(&w, p_, 8);
        w = __builtin_bswap64(w);
        const uint64_t x = ~w;
        if (((x - 0x0101010101010101u) & ~x & 0x8080808080808080u) == 0) {
          const unsigned k = (64 - bits_) >> 3;
          buf_ |= (w & (~uint64_t(0) << (64 - 8 * k))) >> bits_;
          bits_ += 8 * k;
          p_ += k;
          return;
        }
      }
      uint32_t c = 0;
      if (More()) {
        c = *p_++;
        if (c == 0xff && More()) {
          if (*p_ != 0) ++badStuffing_;
          ++p_;
        }
      } else {
        padded_ += 8;
      }
      buf_ |= uint64_t(c) << (56 - bits_);
      bits_ += 8;
    }
  }

  const uint8_t* p_ = nullptr;
  const uint8_t* end_ = nullptr;
  const uint8_t* base_ = nullptr;  // the byte at stream offset baseOffset_
  uint64_t baseOffset_ = 0;
  StuffedBitWindow* window_ = nullptr;
  uint64_t buf_ = 0;
  unsigned bits_ = 0;    // valid bits at the top of buf_
  uint64_t padded_ = 0;  // zero bits supplied past the data (counts only the tail)
  uint32_t badStuffing_ = 0;
};
