/*
 * Walks a JPEG's segments in stream order, noting in one Tables record which table slots have been
 * filled, and at each scan header compares that record with what the scan's components select. A
 * table defined after a scan therefore does not count for it. Past a scan header the walk jumps to
 * the marker that ends the entropy-coded data and resumes there. A stream that breaks off between
 * segments passes on the scans seen so far.
 */
#include "develop/pssdk/JpegTables.h"

#include <cstdint>

namespace {

constexpr uint8_t kSoi = 0xD8, kEoi = 0xD9, kSos = 0xDA, kDqt = 0xDB, kDht = 0xC4;

// The three frames stb decodes: baseline, extended and progressive.
bool IsFrame(uint8_t marker) { return marker >= 0xC0 && marker <= 0xC2; }

// The quant, dc and ac flags are only ever set: a table stays defined for all later scans.
struct Tables {
  bool quant[4] = {};
  bool dc[4] = {};
  bool ac[4] = {};
  int components = 0;
  uint8_t id[4] = {};
  uint8_t quantOf[4] = {};
  bool progressive = false;
  bool framed = false;
};

// Table ids above 3 are stb's own "bad DHT/DQT" failures; not counted here.
void DefineHuffman(ByteView body, Tables& t) {
  size_t at = 0;
  while (body.has(at, 17)) {
    // The high four bits choose the class, the low four the slot: 0x11 marks ac[1].
    const uint8_t which = body.u8(at);
    size_t codes = 0;
    for (size_t i = 1; i <= 16; ++i) codes += body.u8(at + i);
    if ((which & 15) < 4) ((which >> 4) == 0 ? t.dc : t.ac)[which & 15] = true;
    at += 17 + codes;
  }
}

void DefineQuant(ByteView body, Tables& t) {
  size_t at = 0;
  while (body.has(at, 1)) {
    const uint8_t which = body.u8(at);
    if ((which & 15) < 4) t.quant[which & 15] = true;
    // 64 entries follow the id byte, of two bytes each when its high four bits are set, else of
    // one.
    at += 1 + ((which >> 4) ? 128 : 64);
  }
}

bool ReadFrame(ByteView body, Tables& t) {
  if (!body.has(0, 6)) return false;
  const int n = body.u8(5);
  // Three bytes per component from offset 6: for i = 1 the id is at 9 and the quantiser's slot at
  // 11.
  if (n < 1 || n > 4 || !body.has(6, size_t(n) * 3)) return false;
  t.components = n;
  for (int i = 0; i < n; ++i) {
    t.id[i] = body.u8(6 + 3 * size_t(i));
    t.quantOf[i] = body.u8(8 + 3 * size_t(i));
  }
  t.framed = true;
  return true;
}

bool ScanHasItsTables(ByteView body, const Tables& t) {
  if (!t.framed || !body.has(0, 1)) return false;
  const size_t n = body.u8(0);
  // With n = 3 the selector pairs fill bytes 1 to 6, the spectral start is byte 7 and the
  // approximation byte is 9.
  if (!body.has(1, 2 * n + 3)) return false;
  const uint8_t spectralStart = body.u8(1 + 2 * n);
  const uint8_t approximationHigh = body.u8(3 + 2 * n) >> 4;
  // A progressive scan holds either DC or AC coefficients; refining DC
  // reads plain bits.
  const bool usesDc = !t.progressive || (spectralStart == 0 && approximationHigh == 0);
  const bool usesAc = !t.progressive || spectralStart != 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t id = body.u8(1 + 2 * i), tables = body.u8(2 + 2 * i);
    int c = 0;
    while (c < t.components && t.id[c] != id) ++c;
    if (c == t.components) return false;
    if (t.quantOf[c] > 3 || !t.quant[t.quantOf[c]]) return false;
    const int dc = tables >> 4, ac = tables & 15;
    if (usesDc && (dc > 3 || !t.dc[dc])) return false;
    if (usesAc && (ac > 3 || !t.ac[ac])) return false;
  }
  return true;
}

// Where the entropy-coded data from at ends: its first marker other than a
// restart (FF 00 is a stuffed byte, FF FF a fill byte).
size_t EndOfScanData(ByteView be, size_t at, const JpegDataEnds* ends) {
  if (ends) {
    // The offsets ascend, so the first one not before at is the end. When a complete list has none
    // left, the data runs to the end of the stream; an incomplete list falls through to the
    // search.
    for (size_t i = 0; i < ends->count; ++i)
      if (ends->at[i] >= at) return ends->at[i];
    if (ends->complete) return be.size();
  }
  for (at = be.find(0xFF, at); at + 1 < be.size(); at = be.find(0xFF, at + 1))
    if (JpegDataEnds::Ends(be.u8(at + 1))) return at;
  return be.size();
}

bool ScansHaveTheirTables(ByteView jpeg, const JpegDataEnds* ends) {
  const ByteView be = jpeg.withOrder(ByteView::Order::Big);
  if (!be.has(0, 2) || be.u8(0) != 0xFF || be.u8(1) != kSoi) return false;
  Tables t;
  size_t at = 2;
  // A stream cut short names no further tables; stb finds its end itself.
  while (be.has(at, 2)) {
    if (be.u8(at) != 0xFF) return true;
    const uint8_t marker = be.u8(at + 1);
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    if (marker == kEoi) return true;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    if (!be.has(at + 2, 2)) return true;
    const size_t length = be.u16(at + 2);
    if (length < 2 || !be.has(at + 2, length)) return true;
    const ByteView body = be.sub(at + 4, length - 2);
    if (marker == kDht) DefineHuffman(body, t);
    if (marker == kDqt) DefineQuant(body, t);
    if (IsFrame(marker) && !t.framed) {
      if (!ReadFrame(body, t)) return false;
      t.progressive = marker == 0xC2;
    }
    // The length counts its own two bytes but not the marker's, so at now stands on the first
    // entropy-coded byte when this was a scan header.
    at += 2 + length;
    if (marker == kSos) {
      if (!ScanHasItsTables(body, t)) return false;
      at = EndOfScanData(be, at, ends);
    }
  }
  return true;
}

}  // namespace

bool JpegScansHaveTheirTables(ByteView jpeg) { return ScansHaveTheirTables(jpeg, nullptr); }

bool JpegScansHaveTheirTables(ByteView jpeg, const JpegDataEnds& ends) {
  return ScansHaveTheirTables(jpeg, &ends);
}
