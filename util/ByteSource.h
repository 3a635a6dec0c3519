// Bytes read a range at a time, from memory or from a file: for data too
// large to hold whole while it is worked through. Every read lies inside
// size() and is whole, or fails.
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/ByteView.h"

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t size() const = 0;
  // Copies length bytes from offset into out; false when the range leaves
  // the source or cannot be read (out may then be partly written).
  virtual bool Read(uint64_t offset, size_t length, uint8_t* out) const = 0;

  bool has(uint64_t offset, uint64_t length) const {
    return offset <= size() && length <= size() - offset;
  }
};

class ByteViewSource : public ByteSource {
 public:
  explicit ByteViewSource(ByteView view) : view_(view) {}
  uint64_t size() const override { return view_.size(); }
  bool Read(uint64_t offset, size_t length, uint8_t* out) const override {
    if (!has(offset, length)) return false;
    view_.copyTo(out, size_t(offset), length);
    return true;
  }

 private:
  ByteView view_;
};

// A range of another source, which must outlive it.
class ByteSourceRange : public ByteSource {
 public:
  ByteSourceRange(const ByteSource& whole, uint64_t offset, uint64_t length)
      : whole_(&whole),
        offset_(whole.has(offset, length) ? offset : 0),
        size_(whole.has(offset, length) ? length : 0) {}
  uint64_t size() const override { return size_; }
  bool Read(uint64_t offset, size_t length, uint8_t* out) const override {
    return has(offset, length) && whole_->Read(offset_ + offset, length, out);
  }

 private:
  const ByteSource* whole_;
  uint64_t offset_, size_;
};
