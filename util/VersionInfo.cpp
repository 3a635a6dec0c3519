/*
 * Loads a file's version resource into a heap buffer and copies its fixed block into fixed_. Both
 * constructors lead to ReadFrom once they have a path, and every exit sets status_. The version
 * getters share Split, which refuses to write unless that status is kRead.
 */
#include "util/VersionInfo.h"

#include <cstring>

static_assert(sizeof(VS_FIXEDFILEINFO) == 13 * 4, "VS_FIXEDFILEINFO is 13 double words");

VersionInfo::VersionInfo(HMODULE module) {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(module, path, sizeof path);
  // A result equal to the buffer size means the path was cut short, so it is refused rather than
  // looked up.
  if (length == 0 || length >= sizeof path) {
    status_ = kNoModuleName;
    return;
  }
  ReadFrom(path);
}

VersionInfo::VersionInfo(const char* path) {
  if (!path) {
    status_ = kNoVersionResource;
    return;
  }
  ReadFrom(path);
}

void VersionInfo::ReadFrom(const char* path) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(path, &ignored);
  if (size == 0) {
    status_ = kNoVersionResource;
    return;
  }
  resource_.reset(static_cast<uint8_t*>(std::malloc(size)));
  if (!resource_ || !GetFileVersionInfoA(path, 0, size, resource_.get())) {
    status_ = kLoadFailed;
    return;
  }
  void* block = nullptr;
  UINT blockSize = 0;
  if (!VerQueryValueA(resource_.get(), "\\", &block, &blockSize) || !block ||
      blockSize < sizeof fixed_) {
    status_ = kNoFixedInfo;
    return;
  }
  // block points into resource_'s buffer; the size check above keeps this copy within the value.
  std::memcpy(&fixed_, block, sizeof fixed_);
  status_ = kRead;
}

int VersionInfo::Split(DWORD most, DWORD least, uint32_t* a, uint32_t* b, uint32_t* c,
                       uint32_t* d) const {
  if (status_ != kRead) return 1;
  // Each DWORD packs two 16-bit parts: most = 0x000A0002 gives a = 10, b = 2.
  if (a) *a = HIWORD(most);
  if (b) *b = LOWORD(most);
  if (c) *c = HIWORD(least);
  if (d) *d = LOWORD(least);
  return 0;
}

int VersionInfo::GetFileVersion(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d) const {
  return Split(fixed_.dwFileVersionMS, fixed_.dwFileVersionLS, a, b, c, d);
}

int VersionInfo::GetProductVersion(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d) const {
  return Split(fixed_.dwProductVersionMS, fixed_.dwProductVersionLS, a, b, c, d);
}
