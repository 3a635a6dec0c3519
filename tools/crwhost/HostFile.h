// A file as the host hands it to a plug-in: all its bytes in memory, with
// the read callback answering from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "interface/IdpInterface.h"

class HostFile {
 public:
  bool Read(const std::string& path);
  void SetBytes(std::vector<uint8_t> bytes) { bytes_ = std::move(bytes); }

  // An open record naming the file (or null) over these bytes.
  IdpOpenInfo OpenInfo(const char* fileName);
  int CallbackCalls() const { return callbackCalls_; }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  static int32_t ReadCallback(void* context, uint32_t wanted, uint32_t* available);

  std::vector<uint8_t> bytes_;
  int callbackCalls_ = 0;
};
