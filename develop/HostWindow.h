// The host's main window, in which the progress bar is shown.
#pragma once

#include <windows.h>

// The foreground window when its title contains "Oculix", else null.
HWND FindHostWindow();
