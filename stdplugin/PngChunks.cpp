#include "stdplugin/PngChunks.h"

namespace {
constexpr uint32_t kIdat = 0x49444154u, kIend = 0x49454E44u;
}  // namespace

bool PngChunksAreSound(ByteView png) {
  ByteView chunks = png.tail(8).withOrder(ByteView::Order::Big);  // after the signature
  size_t at = 0;
  // stb reads a chunk header cut short by the end as zeros, which can make
  // its length huge just the same.
  while (at < chunks.size()) {
    if (!chunks.has(at, 12)) return false;
    uint64_t length = chunks.u32(at);
    if (length > chunks.size() - at - 12) return false;
    if (chunks.u32(at + 4) == kIend) return true;
    at += 12 + size_t(length);
  }
  return true;  // ends on a chunk boundary: stb finds the missing end itself
}

std::vector<uint8_t> PngWithoutEmptyData(ByteView png) {
  std::vector<uint8_t> out;
  if (!png.has(0, 8)) return out;
  const ByteView chunks = png.tail(8).withOrder(ByteView::Order::Big);
  size_t at = 0, kept = 0;  // bytes of chunks up to at already in out
  while (chunks.has(at, 12)) {
    const uint64_t length = chunks.u32(at);
    const uint32_t type = chunks.u32(at + 4);
    if (type == kIdat && length == 0) {
      if (out.empty()) out.assign(png.data(), png.data() + 8);
      out.insert(out.end(), chunks.data() + kept, chunks.data() + at);
      kept = at + 12;
    }
    if (type == kIend || length > chunks.size() - at - 12) break;
    at += 12 + size_t(length);
  }
  if (!out.empty()) out.insert(out.end(), chunks.data() + kept, chunks.data() + chunks.size());
  return out;
}
