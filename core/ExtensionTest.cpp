#include "core/ExtensionTest.h"

#include <windows.h>

namespace {

// The last '.' found by walking characters, not bytes, so a double-byte
// character whose trail byte is 0x2E does not count.
const char* FindLastDot(const char* text) {
  const char* dot = nullptr;
  for (const char* p = text; *p; p = CharNextA(p)) {
    if (*p == '.') dot = p;
  }
  return dot;
}

bool SameIgnoringCase(const char* a, const char* b) {
  return CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, a, -1, b, -1) == CSTR_EQUAL;
}

}  // namespace

bool HasCrwExtension(const char* fileName) {
  const char* dot = FindLastDot(fileName);
  if (!dot) return false;
  return SameIgnoringCase(dot, ".crw") || SameIgnoringCase(dot, ".thm");
}
