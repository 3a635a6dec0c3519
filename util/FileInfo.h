// File-system queries on ANSI paths.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// 1 with the last-write time and size (each optional), 0 when the file
// cannot be opened (it must exist; others may be reading or writing it).
int GetFileTimeAndSize(const char* path, FILETIME* lastWrite, uint64_t* size);

// The full path of `path` (at most 256 bytes) cut before its file name:
// C:\a\b.txt gives C:\a, C:\b.txt gives C:\. False, out empty, when the full
// path cannot be made or does not fit into outSize bytes.
bool GetFolderPath(const char* path, char* out, size_t outSize);
