// Owner of an open registry key. The predefined roots (HKEY_CURRENT_USER, ...)
// are never closed, so a root can be stored without special cases.
#pragma once

#include <windows.h>

#include <cstdint>

#include "util/UniqueResource.h"

struct RegistryKeyTraits {
  using Handle = HKEY;
  static Handle Empty() noexcept { return nullptr; }
  static bool IsPredefined(Handle h) noexcept {
    uintptr_t v = reinterpret_cast<uintptr_t>(h);
    return v >= 0x80000000u && v <= 0x80000007u;
  }
  static bool Valid(Handle h) noexcept { return h != nullptr; }
  static void Close(Handle h) noexcept {
    if (!IsPredefined(h)) RegCloseKey(h);
  }
};

using UniqueHKey = UniqueResource<RegistryKeyTraits>;
