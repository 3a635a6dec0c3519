// A stream into memory. Capacity grows by the growth step, or by the
// shortfall when a write needs more; Close keeps the data.
#pragma once

#include <cstdint>
#include <vector>

#include "develop/pssdk/pslStream.h"

class pslMemoryStream : public virtual pslStream {
 public:
  explicit pslMemoryStream(uint32_t initialCapacity = 0, uint32_t growthStep = 0x10000);

  void Open(uint16_t mode) override;
  void Close() override {}
  void Read(void* buffer, uint32_t* length) override;
  void Write(const void* buffer, uint32_t length) override;
  void Seek(uint16_t origin, int32_t offset) override;
  uint32_t Tell() override { return position_; }

  // From now on the stream's bytes live in target (capacity bytes, owned by
  // the caller) instead of a buffer of its own, so that nothing copies them
  // again. Bytes written beyond capacity count in Length but are dropped.
  void WriteInto(uint8_t* target, uint32_t capacity);

  const uint8_t* Data() const { return target_ ? target_ : data_.data(); }
  uint32_t Length() const { return length_; }
  uint32_t Capacity() const { return target_ ? targetCapacity_ : uint32_t(data_.size()); }

 private:
  void Reserve(uint64_t needed);

  std::vector<uint8_t> data_;
  uint8_t* target_ = nullptr;
  uint32_t targetCapacity_ = 0;
  uint32_t growthStep_;
  uint32_t length_ = 0;
  uint32_t position_ = 0;
};
