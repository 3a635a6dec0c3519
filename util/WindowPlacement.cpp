/*
 * Centres one window over another: their screen rectangles go through CenteredPosition, which
 * limits each axis with KeepOnScreen, and the result moves the window. A separate helper rewrites
 * selected style bits.
 */
#include "util/WindowPlacement.h"

#include "util/SystemMetric.h"

namespace {

constexpr int kVirtualScreenWidth = 78;   // SM_CXVIRTUALSCREEN
constexpr int kVirtualScreenHeight = 79;  // SM_CYVIRTUALSCREEN

// A window larger than the screen goes to 0. With size 300 on a screen of 1000, position 900
// becomes 700.
int KeepOnScreen(int position, int size, int screen) {
  int limit = screen - size;
  if (position < 0 || limit < 0) return 0;
  return position >= limit ? limit : position;
}

}  // namespace

POINT CenteredPosition(const RECT& window, const RECT& owner, int screenWidth, int screenHeight) {
  int w = window.right - window.left + 1;
  int h = window.bottom - window.top + 1;
  int x = (owner.left + owner.right) / 2 - w / 2;
  int y = (owner.top + owner.bottom) / 2 - h / 2;
  POINT p = {KeepOnScreen(x, w, screenWidth), KeepOnScreen(y, h, screenHeight)};
  return p;
}

BOOL CenterWindow(HWND window, HWND owner) {
  if (!owner) owner = GetParent(window);
  // Also catches a window with no parent, since IsWindow fails on null.
  if (!IsWindow(owner) || IsIconic(owner)) owner = GetDesktopWindow();
  RECT windowRect, ownerRect;
  if (!GetWindowRect(window, &windowRect) || !GetWindowRect(owner, &ownerRect)) return FALSE;
  POINT p = CenteredPosition(windowRect, ownerRect, SystemMetric(kVirtualScreenWidth),
                             SystemMetric(kVirtualScreenHeight));
  return SetWindowPos(window, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL SetWindowStyleBits(HWND window, DWORD mask, DWORD values) {
  DWORD style = DWORD(GetWindowLongA(window, GWL_STYLE));
  // Bits of values outside mask are dropped: style 0xF0, mask 0x30, values 0x11 give 0xD0.
  style = (style & ~mask) | (values & mask);
  return SetWindowLongA(window, GWL_STYLE, LONG(style)) != 0;
}
