#include "pluginmgr/Quarantine.h"

#include <cstdlib>
#include <iterator>

#include "pluginmgr/PluginMgrResources.h"
#include "util/PathString.h"
#include "util/RegistryKey.h"

namespace {

int32_t KeyOf(void* image) { return int32_t(reinterpret_cast<uintptr_t>(image)); }

// Only full paths are tracked or refused.
const char* FullPathOf(const IdpOpenInfo* open) {
  if (!open || !open->fileName) return nullptr;
  for (const char* p = open->fileName; *p; p = CharNextA(p))
    if (*p == '\\') return open->fileName;
  return nullptr;
}

}  // namespace

Quarantine::Quarantine() : openImages_(2729) {
  RegistryKey key(HKEY_CURRENT_USER, kKeyName);
  enabled_ = key.ReadDword(kEnableValue, 1) != 0 ? 1 : 0;
  key.ReadStringList(kFilesValue, files_);
  files_.Sort();
}

Quarantine::~Quarantine() {}

int Quarantine::IsQuarantined(const IdpOpenInfo* open) {
  CriticalSectionLock hold(lock_);
  const char* path = FullPathOf(open);
  if (enabled_ != 1 || !path) return 0;
  if (StandIn* standIn = FindStandIn(path)) {
    // Nothing stored, nothing refused: no key needed.
    if (files_.Count() == 0) return 0;
    if (files_.Find(standIn->Key().c_str())) return 1;
    return !standIn->alsoRefused.empty() && files_.Find(standIn->alsoRefused.c_str()) ? 1 : 0;
  }
  return files_.Find(path) ? 1 : 0;
}

void Quarantine::TrackImage(void* image, const IdpOpenInfo* open) {
  CriticalSectionLock hold(lock_);
  const char* path = FullPathOf(open);
  if (!image || !path) return;
  // A handle already tracked keeps its first name.
  for (const PendingImage& p : pending_)
    if (p.image == KeyOf(image)) return;
  if (StandIn* standIn = FindStandIn(path)) {
    if (standIn->maker && !openImages_.Lookup(KeyOf(image))) {
      try {
        pending_.push_back(PendingImage{KeyOf(image), standIn->serial});
        return;
      } catch (...) {
        // No room to wait: made now.
      }
    }
    path = standIn->Key().c_str();
  }
  HeapPtr<char> copy = DuplicateString(path);
  // A handle already tracked keeps its first name.
  if (copy && openImages_.Insert(KeyOf(image), copy.get())) copy.release();
}

void Quarantine::ForgetImage(void* image) {
  CriticalSectionLock hold(lock_);
  openImages_.Remove(KeyOf(image));
  for (auto it = pending_.begin(); it != pending_.end(); ++it) {
    if (it->image == KeyOf(image)) {
      pending_.erase(it);
      return;
    }
  }
}

const char* Quarantine::TrackedPath(void* image) {
  CriticalSectionLock hold(lock_);
  SettlePending(KeyOf(image));
  return static_cast<const char*>(openImages_.Lookup(KeyOf(image)));
}

int Quarantine::OfferQuarantine(HMODULE resources, void* image) {
  CriticalSectionLock hold(lock_);
  if (!enabled_ || !image) return 0;
  SettlePending(KeyOf(image));
  const char* path = static_cast<const char*>(openImages_.Lookup(KeyOf(image)));
  if (!path) return 0;

  char question[129] = "";
  char caption[129] = "";
  LoadStringA(resources, IDS_PIM_QUARANTINE_QUESTION, question, 128);
  LoadStringA(resources, IDS_PIM_QUARANTINE_CAPTION, caption, 128);
  StandIn* standIn = FindStandInByKey(path);
  const char* name =
      standIn && !standIn->name.empty() ? standIn->name.c_str() : GetFileNamePart(path);
  char text[128 + MAX_PATH + 16];
  wsprintfA(text, question, name);
  // Asked whatever the silent switch says: only the user can pin the fault on a file.
  if (MessageBoxA(nullptr, text, caption, MB_YESNO | MB_ICONHAND) != IDYES) return 0;

  RegistryKey key(HKEY_CURRENT_USER, kKeyName);
  // Reload first so that entries another process stored meanwhile survive.
  key.ReadStringList(kFilesValue, files_);
  files_.Sort();
  if (!files_.Find(path)) files_.AppendCopy(path);
  files_.Sort();
  key.WriteStringList(kFilesValue, files_);
  return 1;
}

bool Quarantine::AddStandIn(const char* openedPath, const char* key, const char* name,
                            const char* alsoRefused) {
  if (!openedPath || !key || !*key) return false;
  CriticalSectionLock hold(lock_);
  return AddStandInLocked(
      StandIn{openedPath, key, name ? name : "", alsoRefused ? alsoRefused : "", nullptr, 0});
}

bool Quarantine::AddStandIn(const char* openedPath, QuarantineKey* maker, const char* name,
                            const char* alsoRefused) {
  if (!openedPath || !maker) return false;
  CriticalSectionLock hold(lock_);
  return AddStandInLocked(
      StandIn{openedPath, "", name ? name : "", alsoRefused ? alsoRefused : "", maker, 0});
}

bool Quarantine::AddStandInLocked(StandIn standIn) {
  standIn.serial = nextSerial_++;
  try {
    standIns_.push_back(std::move(standIn));
  } catch (...) {
    return false;
  }
  return true;
}

void Quarantine::RemoveStandIn(const char* openedPath) {
  if (!openedPath) return;
  CriticalSectionLock hold(lock_);
  // The latest registration ends first: an outer one's key maker is still
  // there when the inner one goes.
  for (auto it = standIns_.rbegin(); it != standIns_.rend(); ++it) {
    if (lstrcmpiA(it->opened.c_str(), openedPath) == 0) {
      // Images still open keep the name they were opened under.
      SettlePendingOf(*it);
      standIns_.erase(std::next(it).base());
      return;
    }
  }
}

const std::string& Quarantine::StandIn::Key() {
  if (maker) {
    key = maker->Make();
    maker = nullptr;
  }
  return key;
}

void Quarantine::SettlePending(int32_t image) {
  for (auto it = pending_.begin(); it != pending_.end(); ++it) {
    if (it->image != image) continue;
    const uint32_t serial = it->serial;
    pending_.erase(it);
    for (StandIn& standIn : standIns_) {
      if (standIn.serial != serial) continue;
      HeapPtr<char> copy = DuplicateString(standIn.Key().c_str());
      if (copy && openImages_.Insert(image, copy.get())) copy.release();
      return;
    }
    return;
  }
}

void Quarantine::SettlePendingOf(StandIn& standIn) {
  for (size_t i = 0; i < pending_.size();) {
    if (pending_[i].serial != standIn.serial) {
      ++i;
      continue;
    }
    const int32_t image = pending_[i].image;
    pending_.erase(pending_.begin() + std::ptrdiff_t(i));
    HeapPtr<char> copy = DuplicateString(standIn.Key().c_str());
    if (copy && openImages_.Insert(image, copy.get())) copy.release();
  }
}

// The latest registration wins: it belongs to the call now running.
Quarantine::StandIn* Quarantine::FindStandIn(const char* openedPath) {
  for (auto it = standIns_.rbegin(); it != standIns_.rend(); ++it)
    if (lstrcmpiA(it->opened.c_str(), openedPath) == 0) return &*it;
  return nullptr;
}

Quarantine::StandIn* Quarantine::FindStandInByKey(const char* key) {
  for (auto it = standIns_.rbegin(); it != standIns_.rend(); ++it)
    if (lstrcmpiA(it->Key().c_str(), key) == 0) return &*it;
  return nullptr;
}
