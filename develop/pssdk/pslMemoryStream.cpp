/*
 * Keeps a stream's bytes either in a growing vector of its own or, after WriteInto, in a fixed
 * buffer of the caller's. Both modes share one position and one length; a write moves both, and
 * the length never shrinks until Open or WriteInto resets it. Only the vector grows, through
 * Reserve.
 */
#include "develop/pssdk/pslMemoryStream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "develop/pssdk/psCException.h"

namespace {
constexpr uint64_t kMaxLength = 0xFFFFFFFFu;
}

pslMemoryStream::pslMemoryStream(uint32_t initialCapacity, uint32_t growthStep)
    : data_(initialCapacity), growthStep_(growthStep) {}

void pslMemoryStream::Open(uint16_t mode) {
  length_ = 0;
  position_ = 0;
}

void pslMemoryStream::WriteInto(uint8_t* target, uint32_t capacity) {
  // Swapping with an empty vector frees the old storage, which clear() would keep. A null target
  // returns the stream to its own, now empty, buffer.
  std::vector<uint8_t>().swap(data_);
  target_ = target;
  targetCapacity_ = target ? capacity : 0;
  length_ = position_ = 0;
}

void pslMemoryStream::Read(void* buffer, uint32_t* length) {
  // Dropped bytes cannot be read back: with length 100, capacity 60 and position 80, held is 60
  // and the read yields 0.
  const uint32_t held = target_ ? std::min(length_, targetCapacity_) : length_;
  uint32_t n = std::min(*length, held - std::min(position_, held));
  if (n) std::memcpy(buffer, Data() + position_, n);
  position_ += n;
  *length = n;
}

void pslMemoryStream::Reserve(uint64_t needed) {
  if (needed > kMaxLength) throw psCException(kPsStreamFailed, __FILE__, __LINE__);
  if (needed <= data_.size()) return;
  // With 65536 bytes held and a step of 65536, needing 70000 grows to 131072, while needing 200000
  // grows to exactly that.
  uint64_t grown = std::max<uint64_t>(needed, uint64_t(data_.size()) + growthStep_);
  try {
    data_.resize(size_t(std::min(grown, kMaxLength)));
  } catch (const std::bad_alloc&) {
    throw psCException(kPsStreamFailed, __FILE__, __LINE__);
  }
}

void pslMemoryStream::Write(const void* buffer, uint32_t length) {
  uint64_t end = uint64_t(position_) + length;
  if (target_) {
    if (end > kMaxLength) throw psCException(kPsStreamFailed, __FILE__, __LINE__);
    // At position 50 of 60, a 20-byte write stores 10 bytes, yet position becomes 70.
    uint32_t kept = position_ < targetCapacity_ ? std::min(length, targetCapacity_ - position_) : 0;
    if (kept) std::memcpy(target_ + position_, buffer, kept);
    position_ = uint32_t(end);
    length_ = std::max(length_, position_);
    return;
  }
  Reserve(end);
  if (length) std::memcpy(data_.data() + position_, buffer, length);
  position_ = uint32_t(end);
  length_ = std::max(length_, position_);
}

void pslMemoryStream::Seek(uint16_t origin, int32_t offset) {
  // An unknown origin gives -1, which is refused whatever the offset. Seeking to exactly the
  // length is allowed.
  int64_t base = origin == kFromStart     ? 0
                 : origin == kFromCurrent ? int64_t(position_)
                 : origin == kFromEnd     ? int64_t(length_)
                                          : -1;
  int64_t target = base + offset;
  if (base < 0 || target < 0 || target > int64_t(length_))
    throw psCException(kPsStreamFailed, __FILE__, __LINE__);
  position_ = uint32_t(target);
}
