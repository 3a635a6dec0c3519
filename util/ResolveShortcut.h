// The target of a shell shortcut (.lnk), or the URL of an Internet shortcut.
// COM must be initialised on the calling thread.
#pragma once

#include <windows.h>

constexpr size_t kShortcutTargetSize = 260;

// COM result; target (260 bytes) holds the path or URL, empty on failure.
// resolve lets the link search for a moved target (flags: SLR_*).
HRESULT ResolveShortcut(HWND owner, const char* path, char target[kShortcutTargetSize],
                        DWORD resolveFlags, bool resolve, bool tryInternetShortcut);
