#pragma once

// True when the file name's extension (from its last dot) is ".crw" or ".thm",
// ignoring case. Multibyte-aware: a trail byte is never taken for a dot.
bool HasCrwExtension(const char* fileName);
