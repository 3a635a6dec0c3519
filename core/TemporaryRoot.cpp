/*
 * Builds the path only; the folder is not created here.
 */
#include "core/TemporaryRoot.h"

#include <windows.h>

#include <cstdio>

bool KorvidTemporaryRoot(char* out, size_t size) {
  char temp[MAX_PATH + 1] = {};
  DWORD length = GetTempPathA(MAX_PATH, temp);
  // A length above MAX_PATH is the size needed, and temp holds no path.
  if (length == 0 || length > MAX_PATH) return false;
  if (temp[length - 1] == '\\') temp[length - 1] = 0;
  int written = std::snprintf(out, size, "%s\\Korvid", temp);
  return written > 0 && size_t(written) < size;
}
