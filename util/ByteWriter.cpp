/*
 * Appends raw bytes and NUL-terminated text to one heap block; the string forms only work out a
 * length and leave growth and copying to AppendBytes.
 */
#include "util/ByteWriter.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

ByteWriter::ByteWriter(size_t initialCapacity) {
  // At least one byte, since malloc(0) may return null. If the allocation fails, capacity_ stays 0
  // and the next append tries again through realloc.
  size_t capacity = initialCapacity ? initialCapacity : 1;
  start_ = static_cast<uint8_t*>(std::malloc(capacity));
  if (start_) capacity_ = capacity;
}

ByteWriter::~ByteWriter() { std::free(start_); }

int ByteWriter::AppendBytes(const void* source, size_t n) {
  if (n > capacity_ - position_) {
    if (n > SIZE_MAX - capacity_) return 0;
    size_t grown = capacity_ + n;
    // A full 16-byte buffer grows to 32 for 4 more bytes, but to 36 for 20.
    if (capacity_ <= SIZE_MAX / 2 && 2 * capacity_ > grown) grown = 2 * capacity_;
    // Held apart from start_ because a failed realloc leaves the old block valid and still owned.
    void* moved = std::realloc(start_, grown);
    if (!moved) return 0;
    start_ = static_cast<uint8_t*>(moved);
    capacity_ = grown;
  }
  if (n) std::memcpy(start_ + position_, source, n);
  position_ += n;
  return 1;
}

int ByteWriter::AppendString(const char* text) {
  if (!text) text = "";
  return AppendBytes(text, std::strlen(text) + 1);
}

int ByteWriter::AppendMultiString(const char* list) {
  if (!list) return AppendBytes("", 1);
  const char* end = list;
  while (*end) end += std::strlen(end) + 1;
  return AppendBytes(list, size_t(end - list) + 1);
}
