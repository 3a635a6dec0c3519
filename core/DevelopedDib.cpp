#include "core/DevelopedDib.h"

#include <windows.h>

#include <cstring>
#include <memory>
#include <new>

#include "core/PackedDib.h"
#include "util/UniqueHGlobal.h"

namespace {
// Nothing larger can be allocated in a 32-bit process.
constexpr uint64_t kMaxBlockBytes = 0x7FFFFFFF;
}

int32_t DevelopToPackedDib(uint32_t width, uint32_t height, RgbDeveloper develop, void* context,
                           IdpDecodeResult* result) {
  result->metafile = 0;
  DevelopedSizes sizes;
  if (!ComputeDevelopedSizes(width, height, kMaxBlockBytes, &sizes)) return IDP_FAILED;
  UniqueHGlobal block(GlobalAlloc(GMEM_FIXED, sizes.blockBytes));
  if (!block) return IDP_FAILED;
  std::unique_ptr<uint8_t[]> rgb(new (std::nothrow) uint8_t[sizes.rgbBytes ? sizes.rgbBytes : 1]);
  if (!rgb) return IDP_FAILED;
  int32_t code;
  {
    HGlobalLock locked(block.get());
    if (!locked) return IDP_FAILED;
    uint8_t* bytes = locked.get<uint8_t>();
    WriteDibHeader(bytes, width, height);
    code = develop(context, rgb.get(), sizes.rgbBytes);
    // After a cancel or failure the buffer was never written: hand over zeros, not stale heap bytes.
    if (code == IDP_OK)
      StoreRowsBottomUp(rgb.get(), width, height, sizes.stride, bytes + kDibHeaderSize);
    else
      std::memset(bytes + kDibHeaderSize, 0, sizes.blockBytes - kDibHeaderSize);
  }
  result->bitmap = block.release();
  return code;
}
