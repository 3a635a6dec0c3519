#include "core/ShootingDate.h"

#include <cstring>
#include <ctime>

void FormatShootingDate(uint32_t secondsSince1970, char (&out)[20]) {
  out[0] = 0;
  time_t t = time_t(secondsSince1970);
  const struct tm* local = std::localtime(&t);
  if (!local) return;
  char text[64];
  size_t length = std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", local);
  if (length == 0 || length >= sizeof out) return;
  std::memcpy(out, text, length + 1);
}
