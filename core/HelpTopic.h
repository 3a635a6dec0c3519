#pragma once

#include <windows.h>

// Opens the plug-in's compiled help file at the given context id.
void ShowHelpTopic(int contextId, HWND parent);
