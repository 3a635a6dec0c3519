/*
 * Asks the shell for one icon of the requested size and hands the handle to a UniqueIcon.
 */
#include "util/FileIcon.h"

#include <shellapi.h>

UniqueIcon ExtractFileIcon(const char* file, int iconIndex, bool large) {
  if (!file) return UniqueIcon();
  HICON icon = nullptr;
  UINT got = ExtractIconExA(file, iconIndex, large ? &icon : nullptr, large ? nullptr : &icon, 1);
  // No icon extracted and the error value UINT(-1) both give an empty result.
  if (got == 0 || got == UINT(-1)) return UniqueIcon();
  return UniqueIcon(icon);
}
