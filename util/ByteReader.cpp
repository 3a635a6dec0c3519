/*
 * Reads forward through a view, testing that the bytes fit before copying or cutting them and
 * moving the position last. The string readers measure with TerminatedLength first and pass the
 * length to CopyOut, so a missing NUL or a failed allocation leaves the position alone.
 */
#include "util/ByteReader.h"

#include <cstdlib>

int ByteReader::ReadBytes(void* destination, size_t n) {
  if (!view_.has(position_, n)) return 0;
  view_.copyTo(destination, position_, n);
  position_ += n;
  return 1;
}

int ByteReader::Skip(size_t n) {
  if (!view_.has(position_, n)) return 0;
  position_ += n;
  return 1;
}

int ByteReader::ReadView(size_t n, ByteView* out) {
  if (!view_.has(position_, n)) return 0;
  *out = view_.sub(position_, n);
  position_ += n;
  return 1;
}

// "ab" and its NUL give 3 and an empty string gives 1, which leaves 0 free to mean no NUL.
size_t ByteReader::TerminatedLength(size_t from) const {
  const size_t nul = view_.find(0, from);
  return nul < view_.size() ? nul - from + 1 : 0;
}

HeapPtr<char> ByteReader::CopyOut(size_t length) {
  HeapPtr<char> copy(static_cast<char*>(std::malloc(length)));
  if (!copy) return nullptr;
  view_.copyTo(copy.get(), position_, length);
  position_ += length;
  return copy;
}

HeapPtr<char> ByteReader::ReadString() {
  size_t length = TerminatedLength(position_);
  if (length == 0) return nullptr;
  return CopyOut(length);
}

HeapPtr<char> ByteReader::ReadMultiString() {
  // A separate cursor measures the list: "a", "b" and the empty string take 2 + 2 + 1 = 5 bytes,
  // copied in one go.
  size_t at = position_;
  for (;;) {
    size_t length = TerminatedLength(at);
    if (length == 0) return nullptr;
    at += length;
    if (length == 1) break;  // the empty string that ends the list
  }
  return CopyOut(at - position_);
}
