#include "develop/pssdk/raw/CanonCompressed.h"

#include <algorithm>

#include "develop/pssdk/raw/CanonHuffman.h"
#include "develop/pssdk/raw/RawDecoder.h"
#include "develop/pssdk/raw/StuffedBitReader.h"
#include "develop/pssdk/raw/StuffedBitWriter.h"

namespace {

constexpr unsigned kBlock = 64;
constexpr unsigned kStripRows = 8;
constexpr int kRowStart = 512;  // prediction at the start of every row
constexpr uint8_t kEndOfBlock = 0x00;
constexpr uint8_t kZeroRun16 = 0xf0;
constexpr uint8_t kZeroOne = 0xff;  // one zero value; only the DC tree has it

size_t LowBitsSize(uint32_t width, uint32_t height, bool lowBits) {
  return lowBits ? size_t(width) * height / 4 : 0;
}

unsigned BitLength(int v) {
  unsigned a = unsigned(v < 0 ? -v : v), n = 0;
  while (a) {
    ++n;
    a >>= 1;
  }
  return n;
}

// The signed difference in JPEG's form: negative values one's-complemented.
uint32_t DiffBits(int v, unsigned n) {
  return v >= 0 ? uint32_t(v) : uint32_t(v + (1 << n) - 1);
}

// Fills diff[0..63] of one block; false on a code no tree assigns.
bool ReadBlock(StuffedBitReader& in, const CanonHuffman& huff, int* diff) {
  const uint16_t* dcTable = huff.lookup(0);
  const uint16_t* acTable = huff.lookup(1);
  const unsigned dcBits = huff.maxBits(0), acBits = huff.maxBits(1);
  std::fill(diff, diff + kBlock, 0);
  for (unsigned i = 0; i < kBlock; ++i) {
    uint16_t entry = i ? acTable[in.peek(acBits)] : dcTable[in.peek(dcBits)];
    unsigned len = entry >> 8;
    if (len == 0) return false;
    in.skip(len);
    unsigned leaf = entry & 0xff;
    if (leaf == kEndOfBlock && i) break;
    if (leaf == kZeroOne) continue;
    i += leaf >> 4;
    unsigned n = leaf & 15;
    if (n == 0) continue;
    int d = int(in.get(n));
    if ((d & (1 << (n - 1))) == 0) d -= (1 << n) - 1;
    if (i < kBlock) diff[i] = d;
  }
  return true;
}

void ApplyLowBits(const uint8_t* low, uint16_t* pixels, size_t count) {
  for (size_t p = 0; p < count; ++p)
    pixels[p] = uint16_t(pixels[p] << 2 | ((low[p >> 2] >> ((p & 3) << 1)) & 3));
}

void PutSymbol(StuffedBitWriter& out, const CanonHuffman& huff, unsigned tree, uint8_t symbol) {
  out.put(huff.code(tree, symbol), huff.length(tree, symbol));
}

void WriteBlock(StuffedBitWriter& out, const CanonHuffman& huff, const int* diff) {
  // A zero DC difference may use the all-ones code: it makes sure an early
  // 0xff byte tells readers that test for low bits that this stream has none.
  if (diff[0] == 0 && !out.wroteFF() && huff.length(0, kZeroOne)) {
    PutSymbol(out, huff, 0, kZeroOne);
  } else {
    unsigned n = BitLength(diff[0]);
    PutSymbol(out, huff, 0, uint8_t(n));
    if (n) out.put(DiffBits(diff[0], n), n);
  }
  unsigned run = 0;
  for (unsigned i = 1; i < kBlock; ++i) {
    if (diff[i] == 0) {
      ++run;
      continue;
    }
    for (; run > 15; run -= 16) PutSymbol(out, huff, 1, kZeroRun16);
    unsigned n = BitLength(diff[i]);
    PutSymbol(out, huff, 1, uint8_t(run << 4 | n));
    out.put(DiffBits(diff[i], n), n);
    run = 0;
  }
  if (run) PutSymbol(out, huff, 1, kEndOfBlock);
}

}  // namespace

size_t CanonCompressedMinimumSize(uint32_t width, uint32_t height, bool lowBits) {
  const size_t blocks = size_t(width) * height / kBlock;
  return LowBitsSize(width, height, lowBits) + kCanonStreamGap + (blocks + 1) / 2;
}

bool CanonCompressedFits(uint32_t width, uint32_t height) {
  return width % 8 == 0 && (uint64_t(height % kStripRows) * width) % kBlock == 0;
}

void DecodeCanonCompressed(ByteView record, unsigned tableSet, bool lowBits, CfaImage& image,
                           RawProgressTicker& ticker) {
  const uint32_t w = image.width, h = image.height;
  const size_t lowSize = LowBitsSize(image.width, image.height, lowBits);
  const size_t streamAt = lowSize + kCanonStreamGap;
  if (record.size() < CanonCompressedMinimumSize(w, h, lowBits))
    ThrowRawDataCorrupt(__FILE__, __LINE__);

  const CanonHuffman& huff = CanonHuffman::ForSet(tableSet);
  StuffedBitReader in(record.data() + streamAt, record.size() - streamAt);
  uint16_t* pixels = image.pixels.data();
  int diff[kBlock];
  int carry = 0, base[2] = {kRowStart, kRowStart};
  uint32_t col = 0;
  for (uint32_t row = 0; row < h; row += kStripRows) {
    const size_t stripPixels = size_t(std::min(kStripRows, h - row)) * w;
    uint16_t* strip = pixels + size_t(row) * w;
    for (size_t b = 0; b < stripPixels / kBlock; ++b) {
      if (!ReadBlock(in, huff, diff) || in.overrun()) ThrowRawDataCorrupt(__FILE__, __LINE__);
      diff[0] += carry;
      carry = diff[0];
      uint16_t* out = strip + b * kBlock;
      for (unsigned i = 0; i < kBlock; ++i) {
        if (col == 0) base[0] = base[1] = kRowStart;
        int v = base[i & 1] += diff[i];
        if (v < 0 || v > 1023) ThrowRawDataCorrupt(__FILE__, __LINE__);
        out[i] = uint16_t(v);
        if (++col == w) col = 0;
      }
    }
    if (lowBits) ApplyLowBits(record.data() + size_t(row) * w / 4, strip, stripPixels);
    ticker.rowsDone(row + std::min(kStripRows, h - row));
  }
}

std::vector<uint8_t> EncodeCanonCompressed(const CfaImage& image, unsigned tableSet,
                                           bool lowBits) {
  const uint32_t w = image.width, h = image.height;
  const size_t count = size_t(w) * h;
  std::vector<uint8_t> out(LowBitsSize(image.width, image.height, lowBits) + kCanonStreamGap, 0);
  out.reserve(out.size() + count);
  const unsigned shift = lowBits ? 2 : 0;
  const int top = (1 << (10 + shift)) - 1;
  auto value = [&](size_t p) { return int(std::min<int>(image.pixels[p], top)); };
  if (lowBits)
    for (size_t p = 0; p < count; ++p)
      out[p >> 2] |= uint8_t((value(p) & 3) << ((p & 3) << 1));

  const CanonHuffman& huff = CanonHuffman::ForSet(tableSet);
  StuffedBitWriter bits(out);
  int diff[kBlock];
  int carry = 0, base[2] = {kRowStart, kRowStart};
  uint32_t col = 0;
  for (size_t start = 0; start + kBlock <= count; start += kBlock) {
    for (unsigned i = 0; i < kBlock; ++i) {
      if (col == 0) base[0] = base[1] = kRowStart;
      int v = value(start + i) >> shift;
      diff[i] = v - base[i & 1];
      base[i & 1] = v;
      if (++col == w) col = 0;
    }
    int dc = diff[0];
    diff[0] -= carry;
    carry = dc;
    WriteBlock(bits, huff, diff);
  }
  bits.flush();
  return out;
}
