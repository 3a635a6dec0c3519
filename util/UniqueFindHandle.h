// Owner of a FindFirstFile search; INVALID_HANDLE_VALUE is its empty value.
#pragma once

#include <windows.h>

#include "util/UniqueResource.h"

struct FindHandleTraits {
  using Handle = HANDLE;
  static Handle Empty() noexcept { return INVALID_HANDLE_VALUE; }
  static bool Valid(Handle h) noexcept { return h != INVALID_HANDLE_VALUE && h != nullptr; }
  static void Close(Handle h) noexcept { FindClose(h); }
};

using UniqueFindHandle = UniqueResource<FindHandleTraits>;
