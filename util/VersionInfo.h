// The version resource of a module or file, read once at construction.
#pragma once

#include <windows.h>

#include <cstdint>

#include "util/HeapPtr.h"

class VersionInfo {
 public:
  enum Status {
    kRead = 0,
    kNoModuleName = 2,
    kNoVersionResource = 3,
    kLoadFailed = 4,
    kNoFixedInfo = 5,
  };

  explicit VersionInfo(HMODULE module);
  explicit VersionInfo(const char* path);

  int GetStatus() const { return status_; }
  const VS_FIXEDFILEINFO& FixedInfo() const { return fixed_; }
  const void* Resource() const { return resource_.get(); }

  // 0 after writing the four parts (most significant first); 1 and nothing
  // written when the status is not kRead.
  int GetFileVersion(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d) const;
  int GetProductVersion(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d) const;

 private:
  void ReadFrom(const char* path);
  int Split(DWORD most, DWORD least, uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d) const;

  int status_ = kNoModuleName;
  HeapPtr<uint8_t> resource_;
  VS_FIXEDFILEINFO fixed_ = {};
};
