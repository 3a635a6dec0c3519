// The dialog's version line, formatted from the module's product version.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// "a.b.c.dddd" from the product version's two double words.
void FormatProductVersion(uint32_t mostSignificant, uint32_t leastSignificant, char* text,
                          size_t size);

// Uses the control's current text as a format with the version as its argument.
void SetVersionText(HMODULE module, HWND dialog, int controlId);
