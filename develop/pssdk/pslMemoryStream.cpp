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

void pslMemoryStream::Read(void* buffer, uint32_t* length) {
  uint32_t n = std::min(*length, length_ - std::min(position_, length_));
  if (n) std::memcpy(buffer, data_.data() + position_, n);
  position_ += n;
  *length = n;
}

void pslMemoryStream::Reserve(uint64_t needed) {
  if (needed > kMaxLength) throw psCException(kPsStreamFailed, __FILE__, __LINE__);
  if (needed <= data_.size()) return;
  uint64_t grown = std::max<uint64_t>(needed, uint64_t(data_.size()) + growthStep_);
  try {
    data_.resize(size_t(std::min(grown, kMaxLength)));
  } catch (const std::bad_alloc&) {
    throw psCException(kPsStreamFailed, __FILE__, __LINE__);
  }
}

void pslMemoryStream::Write(const void* buffer, uint32_t length) {
  uint64_t end = uint64_t(position_) + length;
  Reserve(end);
  if (length) std::memcpy(data_.data() + position_, buffer, length);
  position_ = uint32_t(end);
  length_ = std::max(length_, position_);
}

void pslMemoryStream::Seek(uint16_t origin, int32_t offset) {
  int64_t base = origin == kFromStart ? 0 : origin == kFromCurrent ? int64_t(position_)
               : origin == kFromEnd ? int64_t(length_) : -1;
  int64_t target = base + offset;
  if (base < 0 || target < 0 || target > int64_t(length_))
    throw psCException(kPsStreamFailed, __FILE__, __LINE__);
  position_ = uint32_t(target);
}
