// Window placement and style helpers.
#pragma once

#include <windows.h>

// Centres window over owner (or its parent; the desktop when that is no
// window or is minimised), kept inside the virtual screen. Size, z-order and
// activation stay as they are.
BOOL CenterWindow(HWND window, HWND owner);

// The style bits selected by mask take their values from values. Nonzero
// when the previous style was nonzero.
BOOL SetWindowStyleBits(HWND window, DWORD mask, DWORD values);

// Where CenterWindow puts a window of the given rectangle over owner's
// rectangle on a virtual screen of screenWidth x screenHeight.
POINT CenteredPosition(const RECT& window, const RECT& owner, int screenWidth, int screenHeight);
