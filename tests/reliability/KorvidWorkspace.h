// The plug-in's temporary root and its per-image workspace folders, as the
// reliability tests watch them from outside.
#pragma once

#include <windows.h>

#include <string>

#include "tests/common/VelkorRegistryBackup.h"

inline std::string KorvidTempRoot() {
  char temp[MAX_PATH + 1] = {};
  DWORD n = GetTempPathA(MAX_PATH, temp);
  if (n && temp[n - 1] == '\\') temp[n - 1] = 0;
  return std::string(temp) + "\\Korvid";
}

inline bool PathExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Workspace folders ("Temp_Korvid_76543_<n>") under the root now.
inline int CountWorkspaces() {
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((KorvidTempRoot() + "\\Temp_Korvid_76543_*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return 0;
  int count = 0;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ++count;
  } while (FindNextFileA(h, &found));
  FindClose(h);
  return count;
}

// The plug-in manager looks for the standard decoder beside the plug-in
// unless "PIFolder" names another folder; other tests of the shared Wine
// prefix set it. Removed, so that the preview road finds its decoder.
inline void UsePlugInFolderBesideThePlugIn() {
  // The tree as it was before comes back when the test program ends.
  static VelkorRegistryBackup backup;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Velkor\\PlugIns", 0, KEY_SET_VALUE, &key) !=
      ERROR_SUCCESS)
    return;
  RegDeleteValueA(key, "PIFolder");
  RegCloseKey(key);
}
