// The icons that a file (executable, DLL, .ico) carries.
#pragma once

#include <windows.h>

#include "util/UniqueIcon.h"

// The large (or small) icon at iconIndex of file; empty when there is none.
UniqueIcon ExtractFileIcon(const char* file, int iconIndex, bool large);
