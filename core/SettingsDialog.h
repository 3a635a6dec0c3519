#pragma once

#include <windows.h>

// Shows the settings dialog (resource 101) modally over parent.
INT_PTR ShowSettingsDialog(HWND parent);
