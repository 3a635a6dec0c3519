/*
 * Derives the help file's path from the module's path by text alone, without checking that the
 * file exists.
 */
#include "core/HelpFilePath.h"

#include <cstdio>
#include <cstring>

bool MakeHelpFilePath(const char* modulePath, char* helpPath, size_t size) {
  const char* name = modulePath;
  for (const char* p = modulePath; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  // Searched from the name on, so a folder's dot does not count: "C:\a.b\plug" gives
  // "C:\a.b\plug.chm".
  const char* dot = std::strrchr(name, '.');
  size_t keep = dot ? size_t(dot - modulePath) : std::strlen(modulePath);
  int written = std::snprintf(helpPath, size, "%.*s.chm", int(keep), modulePath);
  if (written < 0 || size_t(written) >= size) {
    if (size) helpPath[0] = 0;
    return false;
  }
  return true;
}
