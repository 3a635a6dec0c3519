// Owner of a global memory block (GlobalFree), and a scoped GlobalLock.
// A packed DIB handed to the host leaves its owner through release().
#pragma once

#include <windows.h>

#include "util/UniqueResource.h"

struct GlobalMemoryTraits {
  using Handle = HGLOBAL;
  static Handle Empty() noexcept { return nullptr; }
  static bool Valid(Handle h) noexcept { return h != nullptr; }
  static void Close(Handle h) noexcept { GlobalFree(h); }
};

using UniqueHGlobal = UniqueResource<GlobalMemoryTraits>;

// Locks a block for the scope; does not own the block itself.
class HGlobalLock {
 public:
  explicit HGlobalLock(HGLOBAL block) noexcept
      : block_(block), data_(block ? GlobalLock(block) : nullptr) {}
  ~HGlobalLock() {
    if (data_) GlobalUnlock(block_);
  }
  HGlobalLock(const HGlobalLock&) = delete;
  HGlobalLock& operator=(const HGlobalLock&) = delete;

  template <class T = void>
  T* get() const noexcept {
    return static_cast<T*>(data_);
  }
  explicit operator bool() const noexcept { return data_ != nullptr; }

 private:
  HGLOBAL block_;
  void* data_;
};
