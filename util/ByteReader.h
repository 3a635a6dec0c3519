// Bounded reader over a block the caller owns (cache records read back from
// the registry). A read that does not fit moves nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/ByteView.h"
#include "util/HeapPtr.h"

// A cursor on a ByteView: the view does the bounds, this keeps the position.
class ByteReader {
 public:
  ByteReader(const void* data, size_t size)
      : view_(static_cast<const uint8_t*>(data), data ? size : 0) {}
  explicit ByteReader(ByteView view) : view_(view) {}

  // 1 after copying n bytes, 0 (nothing moved) when fewer remain.
  int ReadBytes(void* destination, size_t n);
  // Heap copy of the NUL-terminated string here, NUL included; null when no
  // NUL lies before the end.
  HeapPtr<char> ReadString();
  // Heap copy of a list of strings ending with an empty string, up to and
  // including that final NUL; null at the end or when the list runs past it.
  HeapPtr<char> ReadMultiString();
  int Skip(size_t n);
  // 1 after taking the next n bytes as a view and advancing; 0 (nothing
  // moved) when fewer remain.
  int ReadView(size_t n, ByteView* out);

  size_t Position() const { return position_; }
  size_t Remaining() const { return view_.size() - position_; }

 private:
  // Length up to and including the NUL that ends the run at `from`, or 0.
  size_t TerminatedLength(size_t from) const;
  HeapPtr<char> CopyOut(size_t length);

  ByteView view_;
  size_t position_ = 0;
};
