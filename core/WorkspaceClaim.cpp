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
struct CountedString {
  USHORT length;
  USHORT capacity;
  PWSTR text;
};
struct ObjectAttributes {
  ULONG size;
  HANDLE root;
  CountedString* name;
  ULONG attributes;
  void* security;
  void* quality;
};
constexpr ULONG kCaseInsensitive = 0x40;
constexpr ULONG kOpenExisting = 1;
constexpr ULONG kCreateNew = 2;
constexpr ULONG kDirectoryFile = 0x1;
constexpr ULONG kSynchronousIo = 0x20;
constexpr ULONG kDeleteOnClose = 0x1000;
constexpr LONG kPathNotFound = LONG(0xC000003A);
constexpr LONG kNotImplemented = LONG(0xC0000002);
constexpr int kFileDirectoryInformation = 1;
constexpr int kFileDispositionInformation = 13;
constexpr LONG kNoMoreFiles = LONG(0x80000006);
typedef LONG(WINAPI* SetInformationFn)(HANDLE, IoStatus*, void*, ULONG, int);
typedef LONG(WINAPI* QueryDirectoryFn)(HANDLE, HANDLE, void*, void*, IoStatus*, void*, ULONG, int,
                                       BOOLEAN, void*, BOOLEAN);
typedef LONG(WINAPI* CreateFileFn)(HANDLE*, ACCESS_MASK, ObjectAttributes*, IoStatus*,
                                   LARGE_INTEGER*, ULONG, ULONG, ULONG, ULONG, void*, ULONG);
typedef BOOLEAN(WINAPI* NtPathFn)(const WCHAR*, CountedString*, WCHAR**, void*);
typedef void(WINAPI* FreeStringFn)(CountedString*);

struct NativeCalls {
  SetInformationFn setInformation = nullptr;
  QueryDirectoryFn queryDirectory = nullptr;
  CreateFileFn createFile = nullptr;
  NtPathFn ntPath = nullptr;
  FreeStringFn freeString = nullptr;
};

template <class Fn>
Fn Find(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

const NativeCalls& Native() {
  static const NativeCalls calls = [] {
    NativeCalls found;
    // ntdll is in every process and never unloaded: nothing to own.
    if (HMODULE ntdll = GetModuleHandleA("ntdll.dll")) {
      found.setInformation = Find<SetInformationFn>(ntdll, "NtSetInformationFile");
      found.queryDirectory = Find<QueryDirectoryFn>(ntdll, "NtQueryDirectoryFile");
      found.createFile = Find<CreateFileFn>(ntdll, "NtCreateFile");
      found.ntPath = Find<NtPathFn>(ntdll, "RtlDosPathNameToNtPathName_U");
      found.freeString = Find<FreeStringFn>(ntdll, "RtlFreeUnicodeString");
    }
    return found;
  }();
  return calls;
}

// A path in the native form, from the process heap.
class NativePath {
 public:
  explicit NativePath(const char* path) {
    const NativeCalls& native = Native();
    wchar_t wide[MAX_PATH];
    if (native.ntPath && native.freeString &&
        MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH))
      made_ = native.ntPath(wide, &name_, nullptr, nullptr) != 0;
  }
  ~NativePath() {
    if (made_) Native().freeString(&name_);
  }
  NativePath(const NativePath&) = delete;
  NativePath& operator=(const NativePath&) = delete;
  CountedString* get() { return made_ ? &name_ : nullptr; }

 private:
  CountedString name_ = {};
  bool made_ = false;
};

// A folder opened (or made) by its native name; the status.
LONG OpenNative(CountedString* name, ACCESS_MASK access, ULONG share, ULONG disposition,
                ULONG options, HANDLE* handle) {
  const NativeCalls& native = Native();
  if (!native.createFile) return kNotImplemented;
  ObjectAttributes attributes = {sizeof attributes, nullptr, name,
                                 kCaseInsensitive,  nullptr, nullptr};
  IoStatus status = {};
  return native.createFile(handle, access | SYNCHRONIZE, &attributes, &status, nullptr,
                           FILE_ATTRIBUTE_NORMAL, share, disposition,
                           options | kDirectoryFile | kSynchronousIo, nullptr, 0);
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

// Creating the folder with the claim's own handle saves the system two
// calls: the handle a creation makes and closes, and the claim's open. The
// access and share modes are the claim's.
bool WorkspaceClaim::Create(const char* folder, bool* parentMissing) {
  Release();
  *parentMissing = false;
  const NativeCalls& native = Native();
  NativePath path(folder);
  if (!native.createFile || !path.get()) {
    if (!CreateDirectoryA(folder, nullptr)) {
      *parentMissing = GetLastError() == ERROR_PATH_NOT_FOUND;
      return false;
    }
    if (Claim(folder)) return true;
    RemoveDirectoryA(folder);
    return false;
  }
  const LONG result = OpenNative(path.get(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 kCreateNew, 0, folder_.put());
  if (result < 0) {
    folder_.release();  // the call may leave anything there
    *parentMissing = result == kPathNotFound;
    return false;
  }
  Link();
  return true;
}

void WorkspaceClaim::Release() {
  if (!folder_) return;
  Unlink();
  folder_.reset();
}

// The claim forbids deletion, so it goes first. An open that deletes on
// its close is one call fewer than the system's folder removal.
void WorkspaceClaim::Remove(const char* folder) {
  Release();
  NativePath path(folder);
  UniqueHandle removal;
  if (!path.get() ||
      OpenNative(path.get(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                 kOpenExisting, kDeleteOnClose, removal.put()) < 0) {
    removal.release();
    RemoveDirectoryA(folder);
  }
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
