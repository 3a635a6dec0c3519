/*
 * Accepts the foreground window by its title; an empty or unreadable title gives null.
 */
#include "develop/HostWindow.h"

#include <cstring>

HWND FindHostWindow() {
  HWND foreground = GetForegroundWindow();
  if (!foreground) return nullptr;
  char title[260] = {};
  if (GetWindowTextA(foreground, title, sizeof title) <= 0) return nullptr;
  return std::strstr(title, "Oculix") ? foreground : nullptr;
}
