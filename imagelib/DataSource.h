// The bytes of an image file as a decoder plug-in reads them: a view with
// its size and how much of it is available.
#pragma once

#include <cstdint>

class DataSource {
 public:
  virtual ~DataSource() = default;
  virtual bool Open() { return true; }
  // True when the first `bytes` bytes can be read.
  virtual bool EnsureAvailable(uint32_t bytes);
  virtual void Close() {}
  // The name, or null; *flag (when given) tells whether it is a temporary name.
  virtual const char* GetName(int32_t* flag) { return nullptr; }
  virtual void SetName(const char* name) {}

  const uint8_t* view() const { return view_; }
  uint32_t size() const { return size_; }
  uint32_t available() const { return available_; }

 protected:
  const uint8_t* view_ = nullptr;
  uint32_t size_ = 0;
  uint32_t available_ = 0;
};
