// The SDK's abstract stream. The order of the virtual operations is the
// SDK's slot order; failures throw psCException.
#pragma once

#include <cstdint>

class pslStream {
 public:
  enum Origin : uint16_t { kFromStart = 1, kFromCurrent = 2, kFromEnd = 3 };
  enum Flags : uint32_t {
    kAsynchronous = 0x01,
    kAccessMask = 0x03,  // both bits set: one Progress(0) before developing
  };
  // Progress values beyond the percentages: the last report after a failure.
  static constexpr uint16_t kProgressFailed = 0xFFFF;

  virtual void Open(uint16_t mode) = 0;
  virtual void Close() = 0;
  // *length: bytes wanted in, bytes read out.
  virtual void Read(void* buffer, uint32_t* length) = 0;
  virtual void Write(const void* buffer, uint32_t length) = 0;
  virtual void Seek(uint16_t origin, int32_t offset) = 0;
  virtual uint32_t Tell() = 0;
  // 0..100 while working; a throw (other than in the last report) ends the work.
  virtual void Progress(uint16_t value) {}
  virtual ~pslStream() = default;

  uint32_t Flags() const { return flags_; }
  void SetFlags(uint32_t flags) { flags_ = flags; }

 protected:
  pslStream() = default;
  pslStream(const pslStream&) = default;
  pslStream& operator=(const pslStream&) = default;

 private:
  uint32_t flags_ = 0;
};
