#include "core/WorkspaceClaim.h"

#include "util/CriticalSection.h"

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
