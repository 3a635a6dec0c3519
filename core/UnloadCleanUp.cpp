#include "core/UnloadCleanUp.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>

#include "core/TemporaryRoot.h"
#include "core/WorkspaceClaim.h"
#include "util/UniqueFindHandle.h"

namespace {

// The folder and everything in it, without any dialog.
void DeleteTree(const char* folder) {
  char from[MAX_PATH + 2] = {};
  int written = std::snprintf(from, MAX_PATH, "%s", folder);
  if (written <= 0 || written >= MAX_PATH) return;
  // from[written + 1] is already 0: the double-NUL terminated source list.
  SHFILEOPSTRUCTA operation = {};
  operation.hwnd = GetActiveWindow();
  operation.wFunc = FO_DELETE;
  operation.pFrom = from;
  operation.fFlags = FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;  // 0x0414
  SHFileOperationA(&operation);
}

}  // namespace

void RemoveUnusedWorkspaces() {
  char root[MAX_PATH] = {};
  if (!KorvidTemporaryRoot(root, sizeof root)) return;
  DWORD attributes = GetFileAttributesA(root);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
  // Images the host never closed end with the module that made them.
  WorkspaceClaim::ReleaseAll();
  char pattern[MAX_PATH];
  int written = std::snprintf(pattern, sizeof pattern, "%s\\Temp_Korvid_76543_*", root);
  if (written > 0 && size_t(written) < sizeof pattern) {
    WIN32_FIND_DATAA found;
    UniqueFindHandle search(FindFirstFileA(pattern, &found));
    if (search) {
      do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        char folder[MAX_PATH];
        written = std::snprintf(folder, sizeof folder, "%s\\%s", root, found.cFileName);
        if (written <= 0 || size_t(written) >= sizeof folder) continue;
        if (WorkspaceUnused(folder)) DeleteTree(folder);
      } while (FindNextFileA(search.get(), &found));
    }
  }
  RemoveDirectoryA(root);  // fails while anything is left in it
}
