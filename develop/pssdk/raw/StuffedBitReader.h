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
  explicit StuffedBitReader(ByteView stream) {
    s_.p = s_.base = stream.data();
    s_.end = stream.data() + stream.size();
  }
  // From a place noted on the same stream (the start: a default position).
  StuffedBitReader(StuffedBitWindow& window, const StuffedBitPosition& from) {
    s_.window = &window;
    s_.buf = from.buf;
    s_.bits = from.bits;
    s_.padded = from.padded;
    s_.badStuffing = from.badStuffing;
    Move(s_, from.byte);
  }

  // Up to 25 bits, without consuming them.
  __attribute__((always_inline)) uint32_t peek(unsigned n) {
    if (s_.bits < n && !RefillFast(s_)) s_ = RefillSlow(s_);
    return uint32_t(s_.buf >> (64 - n));
  }
  __attribute__((always_inline)) void skip(unsigned n) {
    s_.buf <<= n;
    s_.bits -= n;
  }
  __attribute__((always_inline)) uint32_t get(unsigned n) {
    if (n == 0) return 0;
    uint32_t v = peek(n);
    skip(n);
    return v;
  }
  // True once a consumed bit came from beyond the real data.
  bool overrun() const { return s_.padded > s_.bits; }
  uint32_t badStuffing() const { return s_.badStuffing; }

  StuffedBitPosition position() const {
    return {s_.baseOffset + uint64_t(s_.p - s_.base), s_.buf, s_.bits, s_.padded, s_.badStuffing};
  }

 private:
  // Plain values that the slow path takes and gives back, so that the
  // reader's address never leaves the inner loop and its state can stay in
  // registers there.
  struct State {
    const uint8_t* p = nullptr;
    const uint8_t* end = nullptr;
    const uint8_t* base = nullptr;  // the byte at stream offset baseOffset
    uint64_t baseOffset = 0;
    StuffedBitWindow* window = nullptr;
    uint64_t buf = 0;
    unsigned bits = 0;    // valid bits at the top of buf
    uint64_t padded = 0;  // zero bits supplied past the data (counts only the tail)
    uint32_t badStuffing = 0;
  };

  static void Move(State& s, uint64_t at) {
    const ByteView w = s.window->Load(at);
    s.p = s.base = w.data();
    s.end = s.p + w.size();
    s.baseOffset = at;
  }
  // The next window when this one is used up; false at the stream's end.
  static bool More(State& s) {
    if (s.p < s.end) return true;
    if (!s.window) return false;
    Move(s, s.baseOffset + uint64_t(s.p - s.base));
    return s.p < s.end;
  }

  // Whole bytes go in at once up to the first 0xff that is not followed by
  // its 0x00 in the same eight bytes, the rest byte by byte; true when the
  // buffer is full. Either way the buffer ends up holding as many whole bytes
  // as fit, so damage is counted when the same bytes come in.
  __attribute__((always_inline)) static bool RefillFast(State& s) {
    for (;;) {
      if (s.end - s.p < 8) return false;
      uint64_t w;
      std::memcpy(&w, s.p, 8);
      w = __builtin_bswap64(w);  // the next byte on top
      // The top bit of every byte that is 0xff (a zero byte of ~w), exactly.
      constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fu;
      const uint64_t x = ~w, ff = ~(((x & kLow7) + kLow7) | x | kLow7);
      const unsigned room = (64 - s.bits) >> 3;
      const unsigned at = ff ? unsigned(__builtin_clzll(ff)) >> 3 : 8;
      if (at >= room) {
        s.buf |= (w & (~uint64_t(0) << (64 - 8 * room))) >> s.bits;
        s.bits += 8 * room;
        s.p += room;
        return true;
      }
      // A 0xff within reach: with its stuffing it goes in, the 0x00 is passed over.
      const bool stuffed = at < 7 && ((w >> (48 - 8 * at)) & 0xff) == 0;
      const unsigned k = at + stuffed;
      if (k == 0) return false;
      s.buf |= (w & (~uint64_t(0) << (64 - 8 * k))) >> s.bits;
      s.bits += 8 * k;
      s.p += k + stuffed;
      if (!stuffed) return false;
      if (s.bits > 56) return true;
    }
  }
  __attribute__((noinline)) static State RefillSlow(State s) {
    while (s.bits <= 56) {
      if (RefillFast(s)) break;
      uint32_t c = 0;
      if (More(s)) {
        c = *s.p++;
        if (c == 0xff && More(s)) {
          if (*s.p != 0) ++s.badStuffing;
          ++s.p;
        }
      } else {
        s.padded += 8;
      }
      s.buf |= uint64_t(c) << (56 - s.bits);
      s.bits += 8;
    }
    return s;
  }

  State s_;
};
