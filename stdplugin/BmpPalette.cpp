#include "stdplugin/BmpPalette.h"

#include <algorithm>

namespace {

// The table between the header and the pixel offset, and the offset at
// which stb would count one entry for every index of the depth (for the
// 12-byte header it counts from 24 bytes in, four entries short).
struct Palette {
  int64_t offset = 0;
  int64_t start = 0;
  int64_t entrySize = 0;
  int64_t fullOffset = 0;
};

bool ReadPalette(ByteView bmp, Palette& p) {
  if (!bmp.has(0, 30) || bmp.u8(0) != 'B' || bmp.u8(1) != 'M') return false;
  const uint32_t header = bmp.u32(14);
  if (header != 12 && header != 40 && header != 56 && header != 108 && header != 124) return false;
  const uint16_t depth = header == 12 ? bmp.u16(24) : bmp.u16(28);
  p.offset = int32_t(bmp.u32(10));
  if (p.offset < 0 || (depth != 1 && depth != 4 && depth != 8)) return false;
  const int64_t entries = int64_t(1) << depth;
  p.start = 14 + int64_t(header);
  p.entrySize = header == 12 ? 3 : 4;
  p.fullOffset = header == 12 ? 14 + 24 + 3 * entries : p.start + 4 * entries;
  return true;
}

}  // namespace

bool BmpPaletteIsSound(ByteView bmp) {
  Palette p;
  return !ReadPalette(bmp, p) || p.offset - p.start >= p.entrySize;
}

bool BmpPixelsStartInside(ByteView bmp) {
  if (!bmp.has(0, 14) || bmp.u8(0) != 'B' || bmp.u8(1) != 'M') return true;
  return bmp.u32(10) <= bmp.size();
}

std::vector<uint8_t> BmpWithFullPalette(ByteView bmp) {
  Palette p;
  if (!ReadPalette(bmp, p) || p.offset - p.start < p.entrySize || p.offset >= p.fullOffset)
    return {};
  const size_t added = size_t(p.fullOffset - p.offset);
  const size_t at = std::min(bmp.size(), size_t(p.offset));
  std::vector<uint8_t> out(bmp.data(), bmp.data() + at);
  out.resize(at + added, 0);
  out.insert(out.end(), bmp.data() + at, bmp.data() + bmp.size());
  for (size_t i = 0; i < 4; ++i) out[10 + i] = uint8_t(uint32_t(p.fullOffset) >> (8 * i));
  return out;
}
