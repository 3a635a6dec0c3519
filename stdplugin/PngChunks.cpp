#include "stdplugin/PngChunks.h"

bool PngChunksAreSound(ByteView png) {
  ByteView chunks = png.tail(8).withOrder(ByteView::Order::Big);  // after the signature
  size_t at = 0;
  // stb reads a chunk header cut short by the end as zeros, which can make
  // its length huge just the same.
  while (at < chunks.size()) {
    if (!chunks.has(at, 12)) return false;
    uint64_t length = chunks.u32(at);
    if (length > chunks.size() - at - 12) return false;
    if (chunks.u32(at + 4) == 0x49454E44u) return true;  // IEND
    at += 12 + size_t(length);
  }
  return true;  // ends on a chunk boundary: stb finds the missing end itself
}
