// Owner of a kernel HANDLE; both null and INVALID_HANDLE_VALUE count as empty,
// since CreateFile and the other kernel calls disagree on which they return.
#pragma once

#include <windows.h>

#include "util/UniqueResource.h"

struct KernelHandleTraits {
  using Handle = HANDLE;
  static Handle Empty() noexcept { return nullptr; }
  static bool Valid(Handle h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Close(Handle h) noexcept { CloseHandle(h); }
};

using UniqueHandle = UniqueResource<KernelHandleTraits>;
