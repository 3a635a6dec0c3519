// Bounded reader over a block the caller owns (cache records read back from
// the registry). A read that does not fit moves nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/HeapPtr.h"

class ByteReader {
 public:
  ByteReader(const void* data, size_t size)
      : start_(static_cast<const uint8_t*>(data)), size_(data ? size : 0) {}

  // 1 after copying n bytes, 0 (nothing moved) when fewer remain.
  int ReadBytes(void* destination, size_t n);
  // Heap copy of the NUL-terminated string here, NUL included; null when no
  // NUL lies before the end.
  HeapPtr<char> ReadString();
  // Heap copy of a list of strings ending with an empty string, up to and
  // including that final NUL; null at the end or when the list runs past it.
  HeapPtr<char> ReadMultiString();
  int Skip(size_t n);

  size_t Position() const { return position_; }
  size_t Remaining() const { return size_ - position_; }

 private:
  // Length up to and including the NUL that ends the run at `from`, or 0.
  size_t TerminatedLength(size_t from) const;
  HeapPtr<char> CopyOut(size_t length);

  const uint8_t* start_;
  size_t size_;
  size_t position_ = 0;
};
