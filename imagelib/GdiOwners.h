// Owners for the GDI results of a page decode.
#pragma once

#include <windows.h>

#include "util/UniqueGdiObject.h"

// Lets UniqueResource own a metafile handle. It needs its own Close because enhanced metafiles are
// freed with DeleteEnhMetaFile, not with DeleteObject.
struct EnhMetafileTraits {
  using Handle = HENHMETAFILE;
  static Handle Empty() noexcept { return nullptr; }
  static bool Valid(Handle h) noexcept { return h != nullptr; }
  static void Close(Handle h) noexcept { DeleteEnhMetaFile(h); }
};

using UniqueBitmap = UniqueGdiObject<HBITMAP>;
using UniquePalette = UniqueGdiObject<HPALETTE>;
using UniqueEnhMetafile = UniqueResource<EnhMetafileTraits>;
