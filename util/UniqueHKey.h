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
    // HKEY_CLASSES_ROOT and the seven roots after it.
    uintptr_t first = reinterpret_cast<uintptr_t>(HKEY_CLASSES_ROOT);
    uintptr_t v = reinterpret_cast<uintptr_t>(h);
    return v >= first && v <= first + 7;
  }
  static bool Valid(Handle h) noexcept { return h != nullptr; }
  static void Close(Handle h) noexcept {
    if (!IsPredefined(h)) RegCloseKey(h);
  }
};

using UniqueHKey = UniqueResource<RegistryKeyTraits>;
