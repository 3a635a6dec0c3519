/*
 * Answers two questions about a path. The first opens the file and reads its time and size through
 * the handle; the second works on the path text and opens nothing.
 */
#include "util/FileInfo.h"

#include <cstring>

#include "util/PathString.h"
#include "util/UniqueHandle.h"

int GetFileTimeAndSize(const char* path, FILETIME* lastWrite, uint64_t* size) {
  if (!path) return 0;
  UniqueHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr));
  if (!file) return 0;
  if (lastWrite && !GetFileTime(file.get(), nullptr, nullptr, lastWrite)) return 0;
  if (size) {
    LARGE_INTEGER bytes;
    // A failure here returns 0 although *lastWrite may already be filled.
    if (!GetFileSizeEx(file.get(), &bytes)) return 0;
    *size = uint64_t(bytes.QuadPart);
  }
  return 1;
}

bool GetFolderPath(const char* path, char* out, size_t outSize) {
  if (!out || outSize == 0) return false;
  out[0] = 0;
  if (!path) return false;
  constexpr DWORD kFullPathLimit = 256;
  char full[kFullPathLimit];
  char* filePart = nullptr;
  DWORD length = GetFullPathNameA(path, kFullPathLimit, full, &filePart);
  // With a short buffer the call returns the size it needs, so 256 or more means that full holds
  // no usable path.
  if (length == 0 || length >= kFullPathLimit) return false;
  CutFileNamePart(full);
  size_t cutLength = std::strlen(full);
  if (cutLength >= outSize) return false;
  std::memcpy(out, full, cutLength + 1);
  return true;
}
