// The record tables of a little-endian CIFF file, read on their own terms
// (not through the plug-in's reader), for tests that damage chosen records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline uint32_t Get32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}
inline uint16_t Get16(const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
inline void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
inline void Put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

// A heap's last four bytes point at its table (a count, then ten-byte
// entries of type, length and offset in the heap).
struct Entry {
  size_t at;         // the entry's ten bytes in the file
  size_t heapStart;  // offsets are counted from here
  size_t table;      // the table holding it
  uint16_t type;
  uint32_t length, offset;
};

inline void ReadHeap(const Bytes& b, size_t start, size_t length, int depth,
                     std::vector<Entry>& entries) {
  if (depth > 8 || length < 6 || start + length > b.size()) return;
  size_t table = start + Get32(b, start + length - 4);
  if (table + 2 > start + length) return;
  uint16_t count = Get16(b, table);
  for (uint16_t i = 0; i < count; ++i) {
    size_t at = table + 2 + 10 * size_t(i);
    if (at + 10 > start + length) return;
    Entry e{at, start, table, Get16(b, at), Get32(b, at + 2), Get32(b, at + 6)};
    entries.push_back(e);
    bool inHeap = (e.type & 0xC000) == 0;
    uint16_t kind = e.type & 0x3800;
    if (inHeap && (kind == 0x2800 || kind == 0x3000) && size_t(e.offset) + e.length <= length)
      ReadHeap(b, start + e.offset, e.length, depth + 1, entries);
  }
}

inline std::vector<Entry> Entries(const Bytes& b) {
  std::vector<Entry> entries;
  if (b.size() >= 26 && b[0] == 'I' && b[1] == 'I') {
    size_t root = Get32(b, 2);
    if (root < b.size()) ReadHeap(b, root, b.size() - root, 0, entries);
  }
  return entries;
}
