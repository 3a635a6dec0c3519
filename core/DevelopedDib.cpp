#include "core/DevelopedDib.h"

#include <windows.h>

#include <cstring>

#include "imagelib/PackedDibLayout.h"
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
  int32_t code;
  {
    HGlobalLock locked(block.get());
    if (!locked) return IDP_FAILED;
    uint8_t* bytes = locked.get<uint8_t>();
    WriteRgbDibHeader(bytes, width, height);
    // The packed rows fit in the block's pixel area (stride >= width x 3), so
    // the development lands there and is laid out in place: one picture in memory.
    uint8_t* pixels = bytes + kDibHeaderSize;
    code = develop(context, pixels, sizes.rgbBytes);
    // A development of no pixels is no picture, whatever the SDK said (a
    // damaged file may leave the picture's size 0 and still stage).
    if (code == IDP_OK && sizes.rgbBytes == 0) code = IDP_FAILED;
    // After a cancel or failure: hand over zeros, not stale heap bytes or half a picture.
    if (code == IDP_OK)
      ArrangeRowsBottomUp(pixels, width, height, sizes.stride);
    else
      std::memset(pixels, 0, sizes.blockBytes - kDibHeaderSize);
  }
  result->bitmap = block.release();
  return code;
}
