#include "core/UnloadCleanUp.h"

#include <windows.h>

#include "core/TemporaryRoot.h"
#include "core/WorkspaceClaim.h"

void RemoveUnusedWorkspaces() {
  char root[MAX_PATH] = {};
  if (!KorvidTemporaryRoot(root, sizeof root)) return;
  DWORD attributes = GetFileAttributesA(root);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
  // Images the host never closed end with the module that made them.
  WorkspaceClaim::ReleaseAll();
  RemoveDeadWorkspaces(root);
  RemoveDirectoryA(root);  // fails while anything is left in it
}
