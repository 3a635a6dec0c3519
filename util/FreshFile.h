// A file opened for writing from its first byte. Where no file of the name
// exists it is made new, without the truncation that replacing a file takes:
// Wine truncates a replaced file after opening it, and ext4 flushes a file
// truncated that way to disk when it is closed, so that deleting it soon
// after frees blocks really written. A file of the name is still replaced.
#pragma once

#include <windows.h>

inline HANDLE CreateFreshFile(const char* path, DWORD share) {
  HANDLE file =
      CreateFileA(path, GENERIC_WRITE, share, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS)
    file = CreateFileA(path, GENERIC_WRITE, share, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
  return file;
}
