// The one process-wide lock that serialises staging. It is created by the
// first IDP_Init and deleted at unload, so it outlives every image.
#pragma once

#include <windows.h>

class StagingLock {
 public:
  StagingLock() = default;
  StagingLock(const StagingLock&) = delete;
  StagingLock& operator=(const StagingLock&) = delete;
  ~StagingLock() { Destroy(); }

  bool Created() const { return created_; }
  void Create() {
    if (created_) return;
    InitializeCriticalSection(&section_);
    created_ = true;
  }
  void Destroy() {
    if (!created_) return;
    DeleteCriticalSection(&section_);
    created_ = false;
  }
  void Enter() {
    if (created_) EnterCriticalSection(&section_);
  }
  void Leave() {
    if (created_) LeaveCriticalSection(&section_);
  }

 private:
  CRITICAL_SECTION section_;
  bool created_ = false;
};

class StagingLockGuard {
 public:
  explicit StagingLockGuard(StagingLock& lock) : lock_(lock) { lock_.Enter(); }
  StagingLockGuard(const StagingLockGuard&) = delete;
  StagingLockGuard& operator=(const StagingLockGuard&) = delete;
  ~StagingLockGuard() { lock_.Leave(); }

 private:
  StagingLock& lock_;
};
