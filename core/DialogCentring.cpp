/*
 * Puts the dialog's middle on its owner's middle, then limits each axis separately to the virtual
 * screen's size. An owner from 100 to 900 and a dialog from 0 to 299 give 500 - 150 = 350.
 */
#include "core/DialogCentring.h"

#include "develop/SystemMetric.h"

namespace {

int Clamp(int value, int length, int screen) {
  // The largest position that still shows the whole length; it is negative for a dialog larger
  // than the screen, which then starts at 0.
  int limit = screen - length;
  if (value < 0 || limit < 0) return 0;
  return value >= limit ? limit : value;
}

}  // namespace

CentredPosition ComputeCentredPosition(const RECT& owner, const RECT& dialog, int screenWidth,
                                       int screenHeight) {
  int w = dialog.right - dialog.left + 1;
  int h = dialog.bottom - dialog.top + 1;
  int x = (owner.left + owner.right) / 2 - w / 2;
  int y = (owner.top + owner.bottom) / 2 - h / 2;
  return {Clamp(x, w, screenWidth), Clamp(y, h, screenHeight)};
}

void CentreOverParent(HWND dialog) {
  HWND owner = GetParent(dialog);
  if (!IsWindow(owner) || IsIconic(owner)) owner = GetDesktopWindow();
  RECT ownerRect, dialogRect;
  if (!GetWindowRect(owner, &ownerRect) || !GetWindowRect(dialog, &dialogRect)) return;
  CentredPosition p = ComputeCentredPosition(ownerRect, dialogRect, SystemMetric(SM_CXVIRTUALSCREEN),
                                             SystemMetric(SM_CYVIRTUALSCREEN));
  SetWindowPos(dialog, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
