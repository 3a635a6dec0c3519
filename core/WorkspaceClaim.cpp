#include "core/WorkspaceClaim.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>

#include "util/CriticalSection.h"
#include "util/UniqueFindHandle.h"

namespace {

// The claims of this module, for the unload. Images are destroyed on the
// host's threads, so the list has its own lock.
struct ClaimList {
  CriticalSection lock;
  WorkspaceClaim* first = nullptr;
};

ClaimList& Claims() {
  static ClaimList list;
  return list;
}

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

bool WorkspaceClaim::Claim(const char* folder) {
  Release();
  // Read access makes the share mode count; leaving out delete sharing
  // makes every other process's delete of the folder fail.
  folder_.reset(CreateFileA(folder, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folder_) return false;
  Link();
  return true;
}

void WorkspaceClaim::Release() {
  if (!folder_) return;
  Unlink();
  folder_.reset();
}

void WorkspaceClaim::Link() {
  ClaimList& list = Claims();
  CriticalSectionLock guard(list.lock);
  next_ = list.first;
  previous_ = nullptr;
  if (next_) next_->previous_ = this;
  list.first = this;
}

void WorkspaceClaim::Unlink() {
  ClaimList& list = Claims();
  CriticalSectionLock guard(list.lock);
  if (previous_)
    previous_->next_ = next_;
  else if (list.first == this)
    list.first = next_;
  if (next_) next_->previous_ = previous_;
  previous_ = next_ = nullptr;
}

void WorkspaceClaim::ReleaseAll() {
  ClaimList& list = Claims();
  CriticalSectionLock guard(list.lock);
  while (WorkspaceClaim* claim = list.first) {
    list.first = claim->next_;
    claim->previous_ = claim->next_ = nullptr;
    claim->folder_.reset();
  }
}

bool WorkspaceUnused(const char* folder) {
  UniqueHandle probe(CreateFileA(folder, DELETE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return probe.valid();
}

int RemoveDeadWorkspaces(const char* root) {
  char pattern[MAX_PATH];
  int written = std::snprintf(pattern, sizeof pattern, "%s\\Temp_Korvid_76543_*", root);
  if (written <= 0 || size_t(written) >= sizeof pattern) return 0;
  WIN32_FIND_DATAA found;
  UniqueFindHandle search(FindFirstFileA(pattern, &found));
  if (!search) return 0;
  int removed = 0;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    char folder[MAX_PATH];
    written = std::snprintf(folder, sizeof folder, "%s\\%s", root, found.cFileName);
    if (written <= 0 || size_t(written) >= sizeof folder || !WorkspaceUnused(folder)) continue;
    DeleteTree(folder);
    removed += GetFileAttributesA(folder) == INVALID_FILE_ATTRIBUTES;
  } while (FindNextFileA(search.get(), &found));
  return removed;
}
