// Owner of a module loaded with LoadLibrary(Ex); frees it with FreeLibrary.
#pragma once

#include <windows.h>

#include "util/UniqueResource.h"

struct LoadedModuleTraits {
  using Handle = HMODULE;
  static Handle Empty() noexcept { return nullptr; }
  static bool Valid(Handle h) noexcept { return h != nullptr; }
  static void Close(Handle h) noexcept { FreeLibrary(h); }
};

using UniqueHModule = UniqueResource<LoadedModuleTraits>;
