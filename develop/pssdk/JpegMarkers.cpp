#include "develop/pssdk/JpegMarkers.h"

#include <cstdint>

#include "develop/pssdk/JpegTables.h"

namespace {

constexpr uint8_t kSoi = 0xD8, kSos = 0xDA, kDht = 0xC4, kEoi = 0xD9;

bool HuffmanTablesAreSound(ByteView segment) {
  size_t at = 0;
  while (at < segment.size()) {
    if (!segment.has(at, 17)) return false;
    uint32_t codes = 0;
    for (size_t i = 1; i <= 16; ++i) codes += segment.u8(at + i);
    if (codes > 256 || !segment.has(at + 17, codes)) return false;
    at += 17 + codes;
  }
  return true;
}

// Progressive pictures bring Huffman tables between their scans, so every
// FF C4 of the data is read as a table segment (entropy-coded data never
// holds FF followed by anything but 00 or a marker). The same walk notes
// where entropy-coded data may end, for the check of the scans' tables.
bool EveryHuffmanSegmentIsSound(ByteView be, JpegDataEnds& ends) {
  for (size_t at = be.find(0xFF, 0); at + 1 < be.size(); at = be.find(0xFF, at + 1)) {
    const uint8_t next = be.u8(at + 1);
    if (JpegDataEnds::Ends(next)) ends.Add(at);
    if (next != kDht) continue;
    if (!be.has(at + 2, 2)) return false;
    uint16_t length = be.u16(at + 2);
    if (length < 2) return false;
    size_t available = be.size() - (at + 4);
    size_t body = length - 2u;
    if (!HuffmanTablesAreSound(be.sub(at + 4, body < available ? body : available))) return false;
  }
  return true;
}

bool HeadersAreSound(ByteView be) {
  if (!be.has(0, 2) || be.u8(0) != 0xFF || be.u8(1) != kSoi) return false;
  size_t at = 2;
  while (true) {
    if (!be.has(at, 2) || be.u8(at) != 0xFF) return false;
    uint8_t marker = be.u8(at + 1);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == kEoi) return false;  // no picture
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    if (!be.has(at + 2, 2)) return false;
    uint16_t length = be.u16(at + 2);
    if (length < 2 || !be.has(at + 2, length)) return false;
    if (marker == kDht && !HuffmanTablesAreSound(be.sub(at + 4, length - 2u))) return false;
    if (marker == kSos) return true;
    at += 2 + size_t(length);
  }
}

}  // namespace

bool JpegSegmentsAreSound(ByteView jpeg) {
  ByteView be = jpeg.withOrder(ByteView::Order::Big);
  JpegDataEnds ends;
  return HeadersAreSound(be) && EveryHuffmanSegmentIsSound(be, ends) &&
         JpegScansHaveTheirTables(be, ends);
}
