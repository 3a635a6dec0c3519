// Owner of an icon made by ExtractIconEx or CreateIcon: DestroyIcon.
#pragma once

#include <windows.h>

#include "util/UniqueResource.h"

struct IconTraits {
  using Handle = HICON;
  static Handle Empty() noexcept { return nullptr; }
  static bool Valid(Handle h) noexcept { return h != nullptr; }
  static void Close(Handle h) noexcept { DestroyIcon(h); }
};

using UniqueIcon = UniqueResource<IconTraits>;
