#include "stdplugin/PngChunks.h"

bool PngChunksAreSound(ByteView png) {
  ByteView chunks = png.tail(8).withOrder(ByteView::Order::Big);  // after the signature
  size_t at = 0;
  while (chunks.has(at, 8)) {
    uint64_t length = chunks.u32(at);
    if (!chunks.has(at, 12) || length > chunks.size() - at - 12) return false;
    if (chunks.u32(at + 4) == 0x49454E44u) return true;  // IEND
    at += 12 + size_t(length);
  }
  return true;  // ends on a chunk boundary or inside a chunk's header: stb finds the end itself
}
