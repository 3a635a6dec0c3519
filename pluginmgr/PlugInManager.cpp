#include "pluginmgr/PlugInManager.h"

#include <cstdio>
#include <cstring>

#include "pluginmgr/AM_PlugIn.h"
#include "pluginmgr/CX_PlugIn.h"
#include "pluginmgr/DC_PlugIn.h"
#include "pluginmgr/ID_PlugIn.h"
#include "pluginmgr/IE_PlugIn.h"
#include "pluginmgr/PX_PlugIn.h"
#include "util/DebugPrint.h"
#include "util/FileInfo.h"
#include "util/PathString.h"
#include "util/RegistryKey.h"
#include "util/UniqueFindHandle.h"
#include "util/VersionInfo.h"

namespace {

// Kinds in the order in which files are registered and caches saved.
enum KindSlot { kArchiveSlot, kCommandSlot, kCameraSlot, kDecoderSlot, kEncoderSlot, kPaneSlot };
constexpr int kKindCount = 6;
constexpr int32_t kSlotMask[kKindCount] = {PlugInManager::kArchives, PlugInManager::kCommands,
                                           PlugInManager::kCameras,  PlugInManager::kDecoders,
                                           PlugInManager::kEncoders, PlugInManager::kPanes};
const char* const kCacheKeyNames[kKindCount] = {"InfoCache\\AMP", "InfoCache\\CXP",
                                                "InfoCache\\DCP", "InfoCache\\IDP",
                                                "InfoCache\\IEP", "InfoCache\\PXP"};

bool Contains(const Table<ID_PlugIn>& table, const ID_PlugIn* plugIn) {
  for (int i = 0; i < table.Count(); ++i)
    if (table.GetAt(i) == plugIn) return true;
  return false;
}

// The text after the last '.', or null.
const char* ExtensionOf(const char* name) {
  if (!name) return nullptr;
  const char* dot = nullptr;
  for (const char* p = name; *p; p = CharNextA(p))
    if (*p == '.') dot = p;
  return dot ? dot + 1 : nullptr;
}

bool HasBackslash(const char* text) {
  for (const char* p = text; *p; p = CharNextA(p))
    if (*p == '\\') return true;
  return false;
}

template <class T>
void Renumber(STable<T>& table, bool byPosition) {
  for (int i = 0; i < table.Count(); ++i)
    table.GetAt(i)->SetOrder(byPosition ? uint16_t(i) : PlugIn::kUnplaced);
}

template <class T>
void SaveTable(STable<T>& table, RegistryKey& key) {
  for (int i = 0; i < table.Count(); ++i) table.GetAt(i)->WriteInfoCache(key);
}

template <class T>
bool Register(STable<T>& kindTable, STable<PlugIn>& all, PlugIn* object) {
  T* typed = static_cast<T*>(object);
  if (!kindTable.InsertSorted(typed,
                              [](const T* a, const T* b) { return PlugIn::SortsBefore(a, b); }))
    return false;
  all.Append(object);
  return true;
}

}  // namespace

PlugInManager::PlugInManager(Quarantine* quarantine) : quarantine_(quarantine) {
  archives_.SetOwns(true);
  commands_.SetOwns(true);
  cameras_.SetOwns(true);
  decoders_.SetOwns(true);
  encoders_.SetOwns(true);
  panes_.SetOwns(true);
  rootKey_.reset(new RegistryKey(HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_LOCAL_MACHINE,
                                 HKEY_CURRENT_USER, kRootKeyName));
  for (int k = 0; k < kKindCount; ++k)
    cacheKeys_[k].reset(new RegistryKey(*rootKey_, kCacheKeyNames[k]));
  // The switch's first byte counts, whatever the value's width; unreadable means on.
  uint8_t value[4] = {};
  DWORD size = sizeof value;
  handleExceptions_ =
      rootKey_->QueryValue("HandleExceptions", value, &size) == ERROR_SUCCESS && size >= 1
          ? (value[0] != 0 ? 1 : 0)
          : 1;
}

PlugInManager::~PlugInManager() {
  // Plug-ins freed from here on must not reach the caches or show dialogs.
  destroying_ = true;
  silent_ = 1;
  for (auto& key : cacheKeys_) key.reset();
  rootKey_.reset();
  // The members then go: all (not owning), panes, encoders, decoders,
  // cameras, commands, archives, each freeing its plug-ins.
}

void PlugInManager::Init(const PlugInManagerInit& init) {
  lstrcpynA(initRecord_.companyName, init.companyName ? init.companyName : "",
            sizeof initRecord_.companyName);
  lstrcpynA(initRecord_.productName, init.productName ? init.productName : "",
            sizeof initRecord_.productName);
  initRecord_.hostFlags = init.hostFlag != 0 ? 1 : 0;
  resourceModule_ = init.resourceModule;
  silent_ = (init.silent & 0xFF) != 0 ? 1 : 0;

  if (!ResolveFolder(resourceModule_, folder_))
    DebugPrint("PIM: The configured plug-in folder is gone, using %s\n", folder_);
}

bool PlugInManager::ResolveFolder(HMODULE module, char (&folder)[MAX_PATH]) const {
  bool found = true;
  folder[0] = '\0';
  DWORD length = GetModuleFileNameA(module, folder, sizeof folder);
  if (length == 0 || length >= sizeof folder) folder[0] = '\0';
  char* cut = folder;
  for (char* p = folder; *p; p = CharNextA(p))
    if (*p == '\\' || *p == ':') cut = p + 1;
  *cut = '\0';

  char configured[MAX_PATH + 1] = {};
  DWORD size = MAX_PATH;
  if (rootKey_->QueryValue("PIFolder", configured, &size) == ERROR_SUCCESS) {
    // A value left behind by a moved or deleted folder would switch every
    // plug-in off; the module's own folder serves as if it were absent.
    DWORD attributes = GetFileAttributesA(configured);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      lstrcpynA(folder, configured, sizeof folder);
    else
      found = false;
  }
  size_t used = std::strlen(folder);
  if (!EndsWithBackslash(folder) && used + 1 < sizeof folder) {
    folder[used] = '\\';
    folder[used + 1] = '\0';
  }
  return found;
}

void PlugInManager::ForgetPlugIns() {
  all_.Reset();
  archives_.Reset();
  commands_.Reset();
  cameras_.Reset();
  decoders_.Reset();
  encoders_.Reset();
  panes_.Reset();
}

int PlugInManager::ScanFolder(int32_t mask) {
  int before = all_.Count();
  char saved[MAX_PATH] = "";
  DWORD savedLength = GetCurrentDirectoryA(sizeof saved, saved);
  SetCurrentDirectoryA(folder_);

  char pattern[MAX_PATH];
  if (JoinPath(pattern, sizeof pattern, folder_, "*.VKX")) {
    WIN32_FIND_DATAA found;
    UniqueFindHandle search(FindFirstFileA(pattern, &found));
    if (search) {
      do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        char path[MAX_PATH];
        if (JoinPath(path, sizeof path, folder_, found.cFileName)) AddPlugInFile(mask, path);
      } while (FindNextFileA(search.get(), &found));
    }
  }

  if (savedLength > 0 && savedLength < sizeof saved) SetCurrentDirectoryA(saved);
  RenumberPlugIns();
  return all_.Count() - before;
}

PlugIn* PlugInManager::MakeKind(int slot) {
  switch (slot) {
    case kArchiveSlot:
      return new AM_PlugIn(this);
    case kCommandSlot:
      return new CX_PlugIn(this);
    case kCameraSlot:
      return new DC_PlugIn(this);
    case kDecoderSlot:
      return new ID_PlugIn(this);
    case kEncoderSlot:
      return new IE_PlugIn(this);
    default:
      return new PX_PlugIn(this);
  }
}

bool PlugInManager::RegisterKind(int slot, PlugIn* object) {
  switch (slot) {
    case kArchiveSlot:
      return Register(archives_, all_, object);
    case kCommandSlot:
      return Register(commands_, all_, object);
    case kCameraSlot:
      return Register(cameras_, all_, object);
    case kDecoderSlot:
      return Register(decoders_, all_, object);
    case kEncoderSlot:
      return Register(encoders_, all_, object);
    default:
      return Register(panes_, all_, object);
  }
}

// A manager that lives inside a plug-in never registers that plug-in: loading
// it would call its Init again with the manager's names and reset its host's
// settings.
bool PlugInManager::IsOwnModule(const char* path) const {
  if (!resourceModule_) return false;
  char own[MAX_PATH] = "";
  DWORD length = GetModuleFileNameA(resourceModule_, own, sizeof own);
  if (length == 0 || length >= sizeof own) return false;
  char full[MAX_PATH] = "";
  DWORD fullLength = GetFullPathNameA(path, sizeof full, full, nullptr);
  if (fullLength == 0 || fullLength >= sizeof full) return false;
  return lstrcmpiA(own, full) == 0;
}

int PlugInManager::AddPlugInFile(int32_t mask, const char* name) {
  if (!name) return 0;
  char path[MAX_PATH] = "";
  if (HasBackslash(name) && GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES)
    lstrcpynA(path, name, sizeof path);
  else if (!JoinPath(path, sizeof path, folder_, name))
    return 0;

  if (IsOwnModule(path)) return 0;

  FILETIME lastWrite = {0, 0};
  uint64_t size = 0;
  if (!GetFileTimeAndSize(path, &lastWrite, &size)) {
    lastWrite = FILETIME{0, 0};
    size = 0;
  }

  PlugIn* made[kKindCount] = {};
  bool wroteCache = false;
  for (int slot = 0; slot < kKindCount; ++slot) {
    if (!(mask & kSlotMask[slot])) continue;
    PlugIn* object = MakeKind(slot);
    made[slot] = object;
    object->SetFile(path, uint32_t(size), lastWrite);
    if (object->ReadInfoCache(*cacheKeys_[slot])) continue;
    int32_t loaded = object->Load();
    if (loaded == PlugIn::kLoaded || loaded == PlugIn::kEntryPointMissing) {
      object->WriteInfoCache(*cacheKeys_[slot]);
      wroteCache = true;
    }
  }
  if (wroteCache) RecordVersion(path);

  int kept = 0;
  for (int slot = 0; slot < kKindCount; ++slot) {
    PlugIn* object = made[slot];
    if (!object) continue;
    if (object->IsValid() && RegisterKind(slot, object)) {
      object->Unload();
      ++kept;
    } else {
      delete object;
    }
  }
  return kept > 0 ? 1 : 0;
}

void PlugInManager::RecordVersion(const char* path) {
  char base[MAX_PATH];
  lstrcpynA(base, GetFileNamePart(path), sizeof base);
  char* dot = nullptr;
  for (char* p = base; *p; p = CharNextA(p))
    if (*p == '.') dot = p;
  if (dot) *dot = '\0';

  char keyName[MAX_PATH + 64];
  std::snprintf(keyName, sizeof keyName, "%s\\%s", kRootKeyName, base);
  RegistryKey key(HKEY_CURRENT_USER, keyName);
  VersionInfo version(path);
  uint32_t a, b, c, d;
  if (version.GetFileVersion(&a, &b, &c, &d) != 0) return;
  char text[64];
  std::snprintf(text, sizeof text, "%d.%d.%d.%.4d", int(a), int(b), int(c), int(d));
  key.WriteString("version", text);
}

void PlugInManager::RenumberPlugIns() {
  Renumber(archives_, true);
  Renumber(decoders_, true);
  Renumber(encoders_, true);
  Renumber(commands_, false);
  Renumber(cameras_, false);
  Renumber(panes_, false);
}

void PlugInManager::SaveInfoCaches(int32_t mask) {
  if (destroying_) return;
  if (mask & kArchives) SaveTable(archives_, *cacheKeys_[kArchiveSlot]);
  if (mask & kCommands) SaveTable(commands_, *cacheKeys_[kCommandSlot]);
  if (mask & kCameras) SaveTable(cameras_, *cacheKeys_[kCameraSlot]);
  if (mask & kDecoders) SaveTable(decoders_, *cacheKeys_[kDecoderSlot]);
  if (mask & kEncoders) SaveTable(encoders_, *cacheKeys_[kEncoderSlot]);
  if (mask & kPanes) SaveTable(panes_, *cacheKeys_[kPaneSlot]);
}

PlugIn* PlugInManager::FindPlugIn(const char* name, int32_t kindMask) const {
  if (!name) return nullptr;
  const PlugInKind* const kinds[kKindCount] = {&kArchiveKind, &kCommandKind, &kCameraKind,
                                               &kDecoderKind, &kEncoderKind, &kPaneKind};
  // The all table keeps registration order, which is what "first" means.
  for (int i = 0; i < all_.Count(); ++i) {
    PlugIn* plugIn = all_.GetAt(i);
    bool wanted = false;
    for (int slot = 0; slot < kKindCount; ++slot)
      if ((kindMask & kSlotMask[slot]) && &plugIn->Kind() == kinds[slot]) wanted = true;
    if (wanted && lstrcmpiA(plugIn->FileName(), name) == 0) return plugIn;
  }
  return nullptr;
}

int32_t PlugInManager::LoadPlugInByFileName(const char* name, int32_t kindMask) {
  PlugIn* plugIn = FindPlugIn(name, kindMask);
  // A disabled plug-in is as good as absent: no foreign code runs for it.
  if (!plugIn || !plugIn->IsEnabled()) return -1;
  return plugIn->Load() == PlugIn::kLoaded ? 0 : -1;
}

ID_PlugIn* PlugInManager::OpenImageWithDecoders(const IdpOpenInfo* open, ID_PlugIn* preferred,
                                                IdpImage** out) {
  if (out) *out = nullptr;
  if (!open) return nullptr;
  const char* extension = ExtensionOf(open->fileName);

  Table<ID_PlugIn> candidates;
  IdpImage* image = nullptr;
  ID_PlugIn* winner = nullptr;
  auto tryFrom = [&](int first) {
    for (int i = first; i < candidates.Count() && !winner; ++i) {
      image = nullptr;
      if (candidates.GetAt(i)->OpenImage(open, &image) == 0) winner = candidates.GetAt(i);
    }
  };

  if (preferred) {
    candidates.Append(preferred);
    tryFrom(0);
  }
  if (!winner && extension) {
    int first = candidates.Count();
    for (int i = 0; i < decoders_.Count(); ++i) {
      ID_PlugIn* decoder = decoders_.GetAt(i);
      if (decoder->IsEnabled() && decoder->Info() && decoder->HandlesExtension(extension) &&
          !Contains(candidates, decoder))
        candidates.Append(decoder);
    }
    tryFrom(first);
  }
  if (!winner) {
    int first = candidates.Count();
    for (int i = 0; i < decoders_.Count(); ++i) {
      ID_PlugIn* decoder = decoders_.GetAt(i);
      if (decoder->IsEnabled() && decoder->HasRequiredEntryPoints() &&
          !Contains(candidates, decoder))
        candidates.Append(decoder);
    }
    tryFrom(first);
  }
  if (!winner) return nullptr;
  if (out)
    *out = image;
  else
    winner->CloseImage(image);
  return winner;
}
