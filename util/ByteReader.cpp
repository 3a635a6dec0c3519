#include "util/ByteReader.h"

#include <cstring>

int ByteReader::ReadBytes(void* destination, size_t n) {
  if (n > Remaining()) return 0;
  if (n) std::memcpy(destination, start_ + position_, n);
  position_ += n;
  return 1;
}

int ByteReader::Skip(size_t n) {
  if (n > Remaining()) return 0;
  position_ += n;
  return 1;
}

size_t ByteReader::TerminatedLength(size_t from) const {
  if (from >= size_) return 0;
  const void* nul = std::memchr(start_ + from, 0, size_ - from);
  if (!nul) return 0;
  return size_t(static_cast<const uint8_t*>(nul) - (start_ + from)) + 1;
}

HeapPtr<char> ByteReader::CopyOut(size_t length) {
  HeapPtr<char> copy(static_cast<char*>(std::malloc(length)));
  if (!copy) return nullptr;
  std::memcpy(copy.get(), start_ + position_, length);
  position_ += length;
  return copy;
}

HeapPtr<char> ByteReader::ReadString() {
  size_t length = TerminatedLength(position_);
  if (length == 0) return nullptr;
  return CopyOut(length);
}

HeapPtr<char> ByteReader::ReadMultiString() {
  size_t at = position_;
  for (;;) {
    size_t length = TerminatedLength(at);
    if (length == 0) return nullptr;
    at += length;
    if (length == 1) break;  // the empty string that ends the list
  }
  return CopyOut(at - position_);
}
