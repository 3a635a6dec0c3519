/*
 * Converts between 16-bit photosites and the packed 10-bit record, eight values to ten bytes, with
 * no state kept between calls. DecodePacked10 holds the record against the size functions, marks
 * the rows it lacks as damaged and passes the others one by one to DecodePacked10Rows, which
 * relies on its caller for a fitting width and row range. EncodePacked10 lays out the same groups
 * in reverse.
 */
#include "develop/pssdk/raw/Packed10.h"

#include <algorithm>

#include "develop/pssdk/raw/RawDataCorrupt.h"

bool Packed10Fits(uint32_t width, uint32_t height) { return width % 8 == 0; }

// Dividing before multiplying is exact while width is a multiple of 8: 16 x 2 gives 32 / 8 * 10 =
// 40 bytes.
size_t Packed10Size(uint32_t width, uint32_t height) { return size_t(width) * height / 8 * 10; }

size_t Packed10ShortestRecord(uint32_t width, uint32_t height) {
  return std::max(Packed10Size(width, 1), Packed10Size(width, height) / 16);
}

void DecodePacked10Rows(ByteView record, uint32_t width, uint32_t first, uint32_t count,
                        uint16_t* out) {
  const size_t rowBytes = Packed10Size(width, 1);
  for (uint32_t row = first; row < first + count; ++row) {
    const uint8_t* in = record.sub(size_t(row) * rowBytes, rowBytes).data();
    // Eight pixels are five words: 80 bits.
    for (uint32_t group = 0; group < width / 8; ++group, in += 10, out += 8) {
      uint64_t hi = 0;
      for (unsigned k = 0; k < 4; ++k) hi = hi << 16 | uint64_t(in[2 * k] | in[2 * k + 1] << 8);
      uint32_t lo = uint32_t(in[8] | in[9] << 8);
      // hi holds bits 0..63 of the group, lo bits 64..79.
      for (unsigned k = 0; k < 6; ++k) out[k] = uint16_t((hi >> (54 - 10 * k)) & 0x3ff);
      // The seventh value straddles the words: 0x2a5 has its top four bits (0xa) in hi and its low
      // six (0x25) in lo.
      out[6] = uint16_t(((hi & 0xf) << 6) | (lo >> 10));
      out[7] = uint16_t(lo & 0x3ff);
    }
  }
}

uint32_t Packed10Rows(size_t recordSize, uint32_t width, uint32_t height) {
  const size_t rowBytes = Packed10Size(width, 1);
  // A partial last row is dropped: at width 16 a row takes 20 bytes, so 50 bytes give 2 rows.
  return rowBytes ? uint32_t(std::min<size_t>(height, recordSize / rowBytes)) : 0;
}

void DecodePacked10(ByteView record, CfaImage& image, RawProgressTicker& ticker,
                    RawDamage* damage) {
  const uint32_t w = image.width, h = image.height;
  if (w / 8 == 0 || record.size() < Packed10ShortestRecord(w, h))
    ThrowRawDataCorrupt(__FILE__, __LINE__);
  // A record cut short gives the rows it holds; the rest stay 0 and untrusted.
  const uint32_t rows = Packed10Rows(record.size(), w, h);
  if (rows < h && damage) damage->markRows(rows, h);
  for (uint32_t row = 0; row < rows; ++row) {
    DecodePacked10Rows(record, w, row, 1, image.pixels.data() + size_t(row) * w);
    ticker.rowsDone(row + 1);
  }
  // Brings the progress to its total although the missing rows were never decoded.
  if (rows < h) ticker.rowsDone(h);
}

std::vector<uint8_t> EncodePacked10(const CfaImage& image) {
  const uint32_t w = image.width, h = image.height;
  std::vector<uint8_t> out(Packed10Size(w, h));
  uint8_t* p = out.data();
  const uint16_t* in = image.pixels.data();
  for (size_t group = 0; group < size_t(w / 8) * h; ++group, in += 8, p += 10) {
    uint64_t hi = 0;
    // Clipped first, as a value above 1023 would spill into its neighbour's bits.
    for (unsigned k = 0; k < 6; ++k) hi = hi << 10 | std::min<uint16_t>(in[k], 1023);
    uint32_t v6 = std::min<uint16_t>(in[6], 1023), v7 = std::min<uint16_t>(in[7], 1023);
    hi = hi << 4 | (v6 >> 6);
    uint32_t lo = (v6 & 0x3f) << 10 | v7;
    for (unsigned k = 0; k < 4; ++k) {
      uint16_t word = uint16_t(hi >> (48 - 16 * k));
      p[2 * k] = uint8_t(word);
      p[2 * k + 1] = uint8_t(word >> 8);
    }
    p[8] = uint8_t(lo);
    p[9] = uint8_t(lo >> 8);
  }
  return out;
}
