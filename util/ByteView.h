// Bounded, byte-order-aware view over untrusted bytes.
// Every read is checked; a read past the end throws ByteViewError, so a
// sub-view can never reach outside the view it was cut from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>

class ByteViewError : public std::runtime_error {
 public:
  ByteViewError() : std::runtime_error("read outside the byte view") {}
};

class ByteView {
 public:
  enum class Order { Little, Big };

  ByteView() = default;
  ByteView(const uint8_t* data, size_t size, Order order = Order::Little)
      : data_(data), size_(size), order_(order) {}

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Order order() const { return order_; }
  ByteView withOrder(Order order) const { return ByteView(data_, size_, order); }

  // True when [offset, offset + length) lies inside the view; never overflows.
  bool has(size_t offset, size_t length) const {
    return offset <= size_ && length <= size_ - offset;
  }

  uint8_t u8(size_t at) const {
    check(at, 1);
    return data_[at];
  }
  uint16_t u16(size_t at) const {
    check(at, 2);
    const uint8_t* p = data_ + at;
    return order_ == Order::Little ? uint16_t(p[0] | (p[1] << 8)) : uint16_t((p[0] << 8) | p[1]);
  }
  uint32_t u32(size_t at) const {
    check(at, 4);
    const uint8_t* p = data_ + at;
    if (order_ == Order::Little)
      return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
             (uint32_t(p[3]) << 24);
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
  }
  int16_t i16(size_t at) const { return int16_t(u16(at)); }
  float f32(size_t at) const {
    uint32_t bits = u32(at);
    float f;
    static_assert(sizeof f == sizeof bits, "float is 32 bits");
    __builtin_memcpy(&f, &bits, sizeof f);
    return f;
  }

  // Index of the first `byte` at or after `from`, or size() when none. A
  // word at a time: the C runtime the DLL gets looks at one byte a step.
  size_t find(uint8_t byte, size_t from) const {
    if (from >= size_) return size_;
    using Word = uintptr_t;
    constexpr Word kOnes = ~Word(0) / 255, kHigh = kOnes << 7;
    const Word pattern = kOnes * byte;
    size_t at = from;
    for (; size_ - at >= sizeof(Word); at += sizeof(Word)) {
      Word word;
      __builtin_memcpy(&word, data_ + at, sizeof word);
      word ^= pattern;  // the byte sought becomes 0
      if ((word - kOnes) & ~word & kHigh) break;
    }
    for (; at < size_; ++at)
      if (data_[at] == byte) return at;
    return size_;
  }
  // Copies length bytes from offset out, or throws with nothing copied.
  void copyTo(void* destination, size_t offset, size_t length) const {
    check(offset, length);
    if (length) __builtin_memcpy(destination, data_ + offset, length);
  }

  ByteView sub(size_t offset, size_t length) const {
    check(offset, length);
    return ByteView(data_ + offset, length, order_);
  }
  // From offset to the end of the view.
  ByteView tail(size_t offset) const {
    check(offset, 0);
    return ByteView(data_ + offset, size_ - offset, order_);
  }

 private:
  void check(size_t offset, size_t length) const {
    if (!has(offset, length)) throw ByteViewError();
  }

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  Order order_ = Order::Little;
};
