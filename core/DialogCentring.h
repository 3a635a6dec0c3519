// Centring a dialog over its owner, kept inside the virtual screen.
#pragma once

#include <windows.h>

struct CentredPosition {
  int x;
  int y;
};

// Rectangles as left, top, right, bottom; screen sizes from the virtual screen.
CentredPosition ComputeCentredPosition(const RECT& owner, const RECT& dialog, int screenWidth,
                                       int screenHeight);

// Moves dialog over its parent (the desktop when the parent is missing or
// minimised) without resizing, reordering or activating it.
void CentreOverParent(HWND dialog);
