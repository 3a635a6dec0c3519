// Growable byte buffer for the cache records written to the registry.
#pragma once

#include <cstddef>
#include <cstdint>

class ByteWriter {
 public:
  explicit ByteWriter(size_t initialCapacity);
  ~ByteWriter();
  ByteWriter(const ByteWriter&) = delete;
  ByteWriter& operator=(const ByteWriter&) = delete;

  // 1 after appending; the buffer grows to max(capacity + n, 2 * capacity)
  // when n bytes do not fit. 0 when that allocation fails (buffer unchanged).
  int AppendBytes(const void* source, size_t n);
  // The text with its NUL.
  int AppendString(const char* text);
  // Every string of the list up to and including the final empty one's NUL.
  int AppendMultiString(const char* list);

  const uint8_t* Data() const { return start_; }
  size_t Size() const { return position_; }
  size_t Capacity() const { return capacity_; }

 private:
  uint8_t* start_ = nullptr;
  size_t capacity_ = 0;
  size_t position_ = 0;
};
