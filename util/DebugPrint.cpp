/*
 * Formats a message into a fixed stack buffer and sends it to the debugger. The error variant also
 * asks the system to describe the thread's last error, and appends that description to the
 * caller's text before sending both as one string.
 */
#include "util/DebugPrint.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr size_t kTextLimit = 4096;

struct LocalFreeDeleter {
  void operator()(char* p) const noexcept { LocalFree(p); }
};

// Taking the array by reference keeps sizeof text at the full 4096; a plain pointer would give the
// pointer's size.
void FormatInto(char (&text)[kTextLimit], const char* format, va_list args) {
  int n = std::vsnprintf(text, sizeof text, format ? format : "", args);
  if (n < 0) text[0] = 0;
  text[sizeof text - 1] = 0;  // msvcrt leaves an overflowing text unterminated
}

}  // namespace

void DebugPrint(const char* format, ...) {
  char text[kTextLimit];
  va_list args;
  va_start(args, format);
  FormatInto(text, format, args);
  va_end(args);
  OutputDebugStringA(text);
}

int DebugPrintLastError(const char* format, ...) {
  // Read before anything else, since later calls may change it.
  DWORD error = GetLastError();
  char* raw = nullptr;
  // With ALLOCATE_BUFFER the system writes a pointer to its own block, hence the cast of &raw.
  // IGNORE_INSERTS leaves marks such as %1 unexpanded, as no arguments are supplied for them.
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&raw), 0,
      nullptr);
  // Owns the block before the test below, so the early return frees it too.
  std::unique_ptr<char, LocalFreeDeleter> message(raw);
  if (length == 0 || !message) return 0;

  char text[kTextLimit];
  va_list args;
  va_start(args, format);
  FormatInto(text, format, args);
  va_end(args);

  // At most 4095, so at least one byte remains for the terminator.
  size_t used = std::strlen(text);
  std::snprintf(text + used, sizeof text - used, " : %s", message.get());
  text[sizeof text - 1] = 0;
  OutputDebugStringA(text);
  return 1;
}
