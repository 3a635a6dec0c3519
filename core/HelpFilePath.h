// Where the plug-in's compiled help file lies: beside the DLL, same name, ".chm".
#pragma once

#include <cstddef>

// The module path with its file name's extension replaced by ".chm" (or
// ".chm" appended when the name has no dot); false when it does not fit.
bool MakeHelpFilePath(const char* modulePath, char* helpPath, size_t size);
