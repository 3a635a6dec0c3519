#include "core/WorkspaceClaim.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cwchar>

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

// The native calls and records the clean-up uses, declared here: the SDK
// headers of this target predate SetFileInformationByHandle, and listing a
// folder by name needs an open that the clean-up's own handle forbids.
struct IoStatus {
  LONG status;
  ULONG_PTR information;
};
struct DirectoryEntry {
  ULONG nextOffset;
  ULONG index;
  LARGE_INTEGER times[4];
  LARGE_INTEGER size;
  LARGE_INTEGER allocated;
  ULONG attributes;
  ULONG nameBytes;
  WCHAR name[1];
};
struct DeleteDisposition {
  BOOLEAN deleteFile;
};
constexpr int kFileDirectoryInformation = 1;
constexpr int kFileDispositionInformation = 13;
constexpr LONG kNoMoreFiles = LONG(0x80000006);
typedef LONG(WINAPI* SetInformationFn)(HANDLE, IoStatus*, void*, ULONG, int);
typedef LONG(WINAPI* QueryDirectoryFn)(HANDLE, HANDLE, void*, void*, IoStatus*, void*, ULONG, int,
                                       BOOLEAN, void*, BOOLEAN);

struct NativeCalls {
  SetInformationFn setInformation = nullptr;
  QueryDirectoryFn queryDirectory = nullptr;
};

const NativeCalls& Native() {
  static const NativeCalls calls = [] {
    NativeCalls found;
    // ntdll is in every process and never unloaded: nothing to own.
    if (HMODULE ntdll = GetModuleHandleA("ntdll.dll")) {
      found.setInformation = reinterpret_cast<SetInformationFn>(
          reinterpret_cast<void*>(GetProcAddress(ntdll, "NtSetInformationFile")));
      found.queryDirectory = reinterpret_cast<QueryDirectoryFn>(
          reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryDirectoryFile")));
    }
    return found;
  }();
  return calls;
}

bool IsDotEntry(const DirectoryEntry& entry) {
  ULONG length = entry.nameBytes / sizeof(WCHAR);
  return entry.name[0] == L'.' && (length == 1 || (length == 2 && entry.name[1] == L'.'));
}

// Deleting a folder after a separate check would let another process claim
// it in between and lose its staged file. So the folder is opened once with
// delete access, which no claim can share: the open fails while anyone holds
// it, and no one can claim it until the handle is closed. Its contents are
// listed and deleted through that handle, and the folder itself marked for
// deletion on it, since any other open of the folder would be refused.
bool RemoveUnheldFolder(const wchar_t* folder, int depth) {
  const NativeCalls& native = Native();
  if (!native.setInformation || !native.queryDirectory) return false;
  UniqueHandle held(CreateFileW(folder, DELETE | FILE_LIST_DIRECTORY, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!held) return false;
  alignas(8) unsigned char entries[4096];
  bool restart = true;
  for (;;) {
    IoStatus status = {};
    LONG result =
        native.queryDirectory(held.get(), nullptr, nullptr, nullptr, &status, entries,
                              sizeof entries, kFileDirectoryInformation, FALSE, nullptr, restart);
    restart = false;
    if (result == kNoMoreFiles) break;
    if (result < 0) return false;
    const size_t filled = std::min<size_t>(status.information, sizeof entries);
    if (filled == 0) break;
    constexpr size_t kHeader = offsetof(DirectoryEntry, name);
    for (size_t offset = 0; offset + kHeader + sizeof(WCHAR) <= filled;) {
      const DirectoryEntry& entry = *reinterpret_cast<const DirectoryEntry*>(entries + offset);
      if (entry.nameBytes == 0 || entry.nameBytes > filled - offset - kHeader) break;
      wchar_t inner[MAX_PATH];
      int written = IsDotEntry(entry)
                        ? 0
                        : std::swprintf(inner, MAX_PATH, L"%ls\\%.*ls", folder,
                                        int(entry.nameBytes / sizeof(WCHAR)), entry.name);
      if (written > 0 && written < MAX_PATH) {
        if (entry.attributes & FILE_ATTRIBUTE_READONLY)
          SetFileAttributesW(inner, entry.attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
        if (!(entry.attributes & FILE_ATTRIBUTE_DIRECTORY))
          DeleteFileW(inner);
        else if (depth < 8)
          RemoveUnheldFolder(inner, depth + 1);
      }
      if (!entry.nextOffset) break;
      offset += entry.nextOffset;
    }
  }
  IoStatus status = {};
  DeleteDisposition disposition = {TRUE};
  return native.setInformation(held.get(), &status, &disposition, sizeof disposition,
                               kFileDispositionInformation) >= 0;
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
    if (written <= 0 || size_t(written) >= sizeof folder) continue;
    wchar_t wide[MAX_PATH];
    if (!MultiByteToWideChar(CP_ACP, 0, folder, -1, wide, MAX_PATH)) continue;
    RemoveUnheldFolder(wide, 0);
    removed += GetFileAttributesA(folder) == INVALID_FILE_ATTRIBUTES;
  } while (FindNextFileA(search.get(), &found));
  return removed;
}
