// Owner of a GDI object (bitmap, brush, palette, region, ...): DeleteObject.
// The type parameter keeps the handle's own type for the calls.
#pragma once

#include <windows.h>

#include "util/UniqueResource.h"

template <class T>
struct GdiObjectTraits {
  using Handle = T;
  static Handle Empty() noexcept { return nullptr; }
  static bool Valid(Handle h) noexcept { return h != nullptr; }
  static void Close(Handle h) noexcept { DeleteObject(reinterpret_cast<HGDIOBJ>(h)); }
};

template <class T = HGDIOBJ>
using UniqueGdiObject = UniqueResource<GdiObjectTraits<T>>;
