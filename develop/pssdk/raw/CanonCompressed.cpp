#include "develop/pssdk/raw/CanonCompressed.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "develop/pssdk/raw/CanonHuffman.h"
#include "develop/pssdk/raw/RawDataCorrupt.h"
#include "develop/pssdk/raw/StuffedBitReader.h"
#include "develop/pssdk/raw/StuffedBitWriter.h"

namespace {

constexpr unsigned kBlock = 64;
constexpr unsigned kStripRows = CanonStripDecoder::kStripRows;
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
uint32_t DiffBits(int v, unsigned n) { return v >= 0 ? uint32_t(v) : uint32_t(v + (1 << n) - 1); }

// Fills diff[0..63] of one block; false on a code no tree assigns or a run
// past the block's end, neither of which an encoder writes. Most codes and
// their values come from one look into the short table; the rest are
// decoded symbol first, then value.
__attribute__((always_inline)) inline bool ReadBlockWith(StuffedBitReader& in,
                                                         const CanonHuffman& huff, int* diff) {
  using H = CanonHuffman;
  const uint16_t* dcTable = huff.lookup(0);
  const uint16_t* acTable = huff.lookup(1);
  const uint32_t* dcFast = huff.fast(0);
  const uint32_t* acFast = huff.fast(1);
  const unsigned dcBits = huff.maxBits(0), acBits = huff.maxBits(1);
  // Four stores a step: GCC makes a plain fill a `rep stos`, slow to start.
  for (unsigned k = 0; k < kBlock; k += 4) diff[k] = diff[k + 1] = diff[k + 2] = diff[k + 3] = 0;
  for (unsigned i = 0; i < kBlock; ++i) {
    const uint32_t fast = (i ? acFast : dcFast)[in.peek(H::kFastBits)];
    if (fast) {
      in.skip(fast & H::kFastTake);
      if (fast & H::kFastEnd) break;
      i += (fast >> H::kFastRunShift) & 15;
      if (!(fast & H::kFastValue)) continue;
      if (i >= kBlock) return false;
      diff[i] = int16_t(fast >> 16);
      continue;
    }
    uint16_t entry = i ? acTable[in.peek(acBits)] : dcTable[in.peek(dcBits)];
    unsigned len = entry >> 8;
    if (len == 0) {
      in.skip(1);
      return false;
    }
    in.skip(len);
    unsigned leaf = entry & 0xff;
    if (leaf == kEndOfBlock && i) break;
    if (leaf == kZeroOne) continue;
    i += leaf >> 4;
    unsigned n = leaf & 15;
    if (n == 0) continue;
    int d = int(in.get(n));
    if ((d & (1 << (n - 1))) == 0) d -= (1 << n) - 1;
    if (i >= kBlock) return false;
    diff[i] = d;
  }
  return true;
}

bool ReadBlock(StuffedBitReader& reader, const CanonHuffman& huff, int* diff) {
  // On a copy whose address stays here, so that its state can live in registers.
  StuffedBitReader in = reader;
  const bool sound = ReadBlockWith(in, huff, diff);
  reader = in;
  return sound;
}

// The low bits of `count` pixels: four pixels a byte.
void ApplyLowBits(const uint8_t* bits, uint16_t* pixels, size_t count) {
  for (size_t p = 0; p < count; ++p)
    pixels[p] = uint16_t(pixels[p] << 2 | ((bits[p >> 2] >> ((p & 3) << 1)) & 3));
}

// Those of `count` pixels from `row` on.
void ApplyLowBits(ByteView record, uint32_t width, uint32_t row, uint16_t* pixels, size_t count) {
  ApplyLowBits(record.sub(size_t(row) * width / 4, (count + 3) / 4).data(), pixels, count);
}

// Those of `count` pixels from `row` on into bits.
void ReadLowBits(const ByteSource& record, uint32_t width, uint32_t row, size_t count,
                 std::vector<uint8_t>& bits) {
  bits.resize((count + 3) / 4);
  if (!record.Read(uint64_t(row) * width / 4, bits.size(), bits.data())) throw ByteViewError();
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

namespace {

// Bounds on the running values: far beyond anything sound data reaches, so
// they only hold damaged data back from overflowing.
constexpr int kCarryLimit = 1 << 20;
constexpr int kBaseLimit = 1 << 26;
// Block shifts tried when the stream has lost or gained blocks in damage.
// Where the picture is flat, damage can swallow whole rows of short blocks;
// a shift that far cannot be told from one by whole rows, so none is tried.
constexpr int kMaxShift = 4;
// Strips after damage in which the decoder may find its footing again; further
// down, rows that line up with those far above prove nothing.
constexpr uint32_t kLostStrips = 6;

int Clamp(int v, int limit) { return v < -limit ? -limit : (v > limit ? limit : v); }

// Where the decoder stands at the start of a strip: the strip always starts
// a row, so the per-row bases are known; what carries over is the bit
// position and the running first difference of the blocks.
struct Cursor {
  StuffedBitReader in;
  int carry;
};

// One strip decoded, values not yet held to the sensor's range.
struct Strip {
  std::vector<int> values;
  std::vector<uint8_t> rowBad;  // a code, a run or a value no encoder writes
  bool ranOut = false;          // the stream ended inside the strip
  uint32_t ranOutRow = 0;
};

uint16_t Hold(int v) { return uint16_t(unsigned(v) <= 1023u ? v : (v < 0 ? 0 : 1023)); }

// Decodes rows * width pixels.
void DecodeStrip(Cursor& c, const CanonHuffman& huff, uint32_t width, uint32_t rows, Strip& out) {
  const size_t count = size_t(rows) * width;
  out.values.resize(count);
  out.rowBad.assign(rows, 0);
  out.ranOut = false;
  int diff[kBlock];
  int base[2] = {kRowStart, kRowStart};
  uint32_t col = 0;
  uint32_t stuffing = c.in.badStuffing();
  for (size_t p = 0; p < count; p += kBlock) {
    const bool sound = ReadBlock(c.in, huff, diff);
    if (c.in.overrun()) {
      out.ranOut = true;
      out.ranOutRow = uint32_t(p / width);
      return;
    }
    if (!sound || c.in.badStuffing() != stuffing) {
      stuffing = c.in.badStuffing();
      out.rowBad[p / width] = 1;
      out.rowBad[(p + kBlock - 1) / width] = 1;
    }
    diff[0] = Clamp(diff[0] + c.carry, kCarryLimit);
    c.carry = diff[0];
    int* v = out.values.data() + p;
    // Pairs of columns, each from its own base; values out of range (only
    // damage makes them) are checked for once per block.
    const int blockBase[2] = {base[0], base[1]};
    const uint32_t blockCol = col;
    unsigned outside = 0;
    for (unsigned i = 0; i < kBlock; i += 2) {
      if (col == 0) base[0] = base[1] = kRowStart;
      const int a = base[0] + diff[i], b = base[1] + diff[i + 1];
      outside |= (unsigned(a) > 1023u) | (unsigned(b) > 1023u);
      v[i] = base[0] = a;
      v[i + 1] = base[1] = b;
      col += 2;
      if (col == width) col = 0;
    }
    if (!outside) continue;
    // Again as one value at a time, held back and noted.
    base[0] = blockBase[0];
    base[1] = blockBase[1];
    col = blockCol;
    for (unsigned i = 0; i < kBlock; ++i) {
      if (col == 0) base[0] = base[1] = kRowStart;
      int value = base[i & 1] + diff[i];
      if (unsigned(value) > 1023u) {
        value = Clamp(value, kBaseLimit);
        out.rowBad[(p + i) / width] = 1;
      }
      v[i] = base[i & 1] = value;
      if (++col == width) col = 0;
    }
  }
}

// The same for a strip that holds no damage, straight into the frame's
// values, each joined by its low bits when there are any (four pixels a
// byte, the strip's own from low on). False at anything DecodeStrip would
// find wrong, which leaves out and the cursor unfinished.
template <bool kLowBits>
bool DecodeSoundStripWith(Cursor& c, const CanonHuffman& huff, uint32_t width, uint32_t rows,
                          const uint8_t* low, uint16_t* out) {
  const size_t count = size_t(rows) * width;
  int diff[kBlock];
  int base[2] = {kRowStart, kRowStart};
  uint32_t col = 0;
  const uint32_t stuffing = c.in.badStuffing();
  for (size_t p = 0; p < count; p += kBlock) {
    if (!ReadBlock(c.in, huff, diff) || c.in.overrun() || c.in.badStuffing() != stuffing)
      return false;
    diff[0] = Clamp(diff[0] + c.carry, kCarryLimit);
    c.carry = diff[0];
    uint16_t* v = out + p;
    const uint8_t* bits = kLowBits ? low + p / 4 : nullptr;
    // Any value outside 0..1023 sets a bit above the ten: one OR a value.
    unsigned seen = 0;
    for (unsigned i = 0; i < kBlock; i += 2) {
      if (col == 0) base[0] = base[1] = kRowStart;
      const int a = base[0] + diff[i], b = base[1] + diff[i + 1];
      seen |= unsigned(a) | unsigned(b);
      base[0] = a;
      base[1] = b;
      if (kLowBits) {
        const unsigned shift = (i & 3) << 1, byte = bits[i >> 2];
        v[i] = uint16_t(unsigned(a) << 2 | ((byte >> shift) & 3));
        v[i + 1] = uint16_t(unsigned(b) << 2 | ((byte >> (shift + 2)) & 3));
      } else {
        v[i] = uint16_t(a);
        v[i + 1] = uint16_t(b);
      }
      col += 2;
      if (col == width) col = 0;
    }
    if (seen & ~1023u) return false;
  }
  return true;
}

bool DecodeSoundStrip(Cursor& c, const CanonHuffman& huff, uint32_t width, uint32_t rows,
                      const uint8_t* low, uint16_t* out) {
  return low ? DecodeSoundStripWith<true>(c, huff, width, rows, low, out)
             : DecodeSoundStripWith<false>(c, huff, width, rows, nullptr, out);
}

int64_t Median(std::vector<int64_t>& v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// How far each block's first value stands off the line through its row
// neighbours of the same colour: a wrong running first difference leaves that
// step at every block start. Median over the block starts in rows from..to.
int64_t BlockStep(const Strip& s, uint32_t width, uint32_t from, uint32_t to) {
  std::vector<int64_t> steps;
  for (size_t q = (size_t(from) * width + kBlock - 1) / kBlock * kBlock; q < size_t(to) * width;
       q += kBlock) {
    const uint32_t col = uint32_t(q % width);
    if (col < 2 || col + 2 >= width) continue;
    const int* v = s.values.data() + q;
    steps.push_back(2 * int64_t(v[0]) - v[-2] - v[2]);
  }
  return Median(steps);
}

// Mean change between neighbours of the same colour along a row.
template <typename T>
double RowActivity(const T* row, uint32_t width) {
  if (width < 3) return 0;
  int64_t sum = 0;
  for (uint32_t x = 2; x < width; ++x) sum += std::llabs(int64_t(row[x]) - int64_t(row[x - 2]));
  return double(sum) / (width - 2);
}

// The last sound row of each row parity: rows decoded after damage must line
// up with them, which tells a right block shift from a wrong one.
struct SoundRows {
  std::vector<int> row[2];
  uint32_t index[2] = {0, 0};
  double distance(const int* v, uint32_t width, uint32_t frameRow) const {
    const std::vector<int>& ref = row[frameRow & 1];
    if (ref.size() != width) return 0;
    double sum = 0;
    for (uint32_t x = 0; x < width; ++x) sum += std::fabs(double(v[x]) - ref[x]);
    return sum / width;
  }
  double distance(const Strip& s, uint32_t width, uint32_t firstRow, uint32_t rows) const {
    double sum = 0;
    for (uint32_t r = 0; r < rows; ++r)
      sum += distance(s.values.data() + size_t(r) * width, width, firstRow + r);
    return rows ? sum / rows : 0;
  }
};

// A row decoded after damage is sound when it holds no bad code or value,
// no steps at block starts, no more activity than the picture had before,
// and differs from the last sound row of its parity no more than sound rows
// that far apart did before the damage.
struct RowJudge {
  static constexpr int64_t kStepTolerance = 4;
  double activityLimit = 1e300;
  const uint16_t* pixels = nullptr;  // the frame, sound above damageRow
  uint32_t damageRow = 0;
  const SoundRows* above = nullptr;

  double naturalDistance(uint32_t width, uint32_t gap) const {
    if (!pixels || damageRow < kStripRows * 8) return -1;
    // Further than the picture reaches above the damage: as far as it does.
    if (gap >= damageRow) gap = (damageRow - 1) & ~1u;
    if (gap == 0) return -1;
    const uint16_t* a = pixels + size_t(damageRow - 1) * width;
    const uint16_t* b = pixels + size_t(damageRow - 1 - gap) * width;
    double sum = 0;
    for (uint32_t x = 0; x < width; ++x) sum += std::abs(int(a[x]) - int(b[x]));
    return sum / width;
  }
  bool sound(const Strip& s, uint32_t width, uint32_t r, uint32_t frameRow, bool checkAbove) const {
    if (s.rowBad[r]) return false;
    if (std::llabs(BlockStep(s, width, r, r + 1)) > kStepTolerance) return false;
    const int* v = s.values.data() + size_t(r) * width;
    if (RowActivity(v, width) > activityLimit) return false;
    if (!checkAbove) return true;
    // With too little picture above the damage to compare with, nothing
    // after it can be shown to line up.
    if (!above || above->row[frameRow & 1].size() != width) return false;
    const double natural = naturalDistance(width, frameRow - above->index[frameRow & 1]);
    return natural >= 0 && above->distance(v, width, frameRow) <= 2 * natural + 16;
  }
};

// Blocks read ahead of a cursor: their differences (the first as coded,
// before the running one is added), whether each was flawed, and the reader
// after each, so that every block shift can be tried without reading again.
struct BlockRun {
  std::vector<int> diffs;
  std::vector<uint8_t> flawed;
  std::vector<StuffedBitReader> after;
  size_t count() const { return flawed.size(); }  // fewer than asked: the stream ran out
};

void ReadBlocks(StuffedBitReader in, const CanonHuffman& huff, size_t blocks, BlockRun& run) {
  run.diffs.resize(blocks * kBlock);
  run.flawed.clear();
  run.after.clear();
  uint32_t stuffing = in.badStuffing();
  for (size_t b = 0; b < blocks; ++b) {
    const bool sound = ReadBlock(in, huff, run.diffs.data() + b * kBlock);
    if (in.overrun()) break;
    run.flawed.push_back(!sound || in.badStuffing() != stuffing);
    stuffing = in.badStuffing();
    run.after.push_back(in);
  }
}

// The strip from blocks already read, for a shift and a starting running
// difference: a negative shift first drops that many blocks (they belong to
// the strip above), a positive one leaves that many blocks' place open at
// the top, whose row then has no known base. The blocks it took in *used.
void AssembleStrip(const BlockRun& run, int carry, uint32_t width, uint32_t rows, int shift,
                   Strip& out, int* carryAfter, size_t* used) {
  const size_t count = size_t(rows) * width;
  out.values.assign(count, 0);
  out.rowBad.assign(rows, 0);
  out.ranOut = false;
  size_t b = 0;
  for (; b < size_t(shift < 0 ? -shift : 0) && b < run.count(); ++b)
    carry = Clamp(carry + run.diffs[b * kBlock], kCarryLimit);
  size_t p = shift > 0 ? std::min(count, size_t(shift) * kBlock) : 0;
  for (size_t q = 0; q < p; q += width) out.rowBad[q / width] = 1;
  if (p) out.rowBad[(p - 1) / width] = 1;
  int base[2] = {kRowStart, kRowStart};
  uint32_t col = uint32_t(p % width);
  for (; p < count; p += kBlock, ++b) {
    if (b >= run.count()) {
      out.ranOut = true;
      out.ranOutRow = uint32_t(p / width);
      break;
    }
    if (run.flawed[b]) {
      out.rowBad[p / width] = 1;
      out.rowBad[(p + kBlock - 1) / width] = 1;
    }
    const int* diff = run.diffs.data() + b * kBlock;
    carry = Clamp(diff[0] + carry, kCarryLimit);
    int* v = out.values.data() + p;
    for (unsigned i = 0; i < kBlock; ++i) {
      if (col == 0) base[0] = base[1] = kRowStart;
      v[i] = base[i & 1] = Clamp(base[i & 1] + (i ? diff[i] : carry), kBaseLimit);
      if (v[i] < 0 || v[i] > 1023) out.rowBad[(p + i) / width] = 1;
      if (++col == width) col = 0;
    }
  }
  *carryAfter = carry;
  *used = b;
}

// After damage: the strip tried with each block shift (damage can swallow or
// invent many blocks where they are short), each as it comes and with the
// running first difference put right by the step it leaves; the try with
// fewest unsound rows that lines up best with the rows above wins and its
// cursor goes on.
void FindFooting(Cursor& c, const CanonHuffman& huff, uint32_t width, uint32_t firstRow,
                 uint32_t rows, const RowJudge& judge, const SoundRows& above, Strip& out) {
  const int maxShift = kMaxShift;
  const size_t stripBlocks = size_t(rows) * width / kBlock;
  BlockRun run;
  ReadBlocks(c.in, huff, stripBlocks + size_t(maxShift), run);
  struct Try {
    int shift, carry;
    uint32_t unsound;
    double distance;
  };
  std::vector<Try> tries;
  Strip trial;
  for (int k = 0; k <= 2 * maxShift; ++k) {
    const int shift = (k & 1) ? (k + 1) / 2 : -(k / 2);
    int64_t step = 0;
    for (int pass = 0; pass < 2; ++pass) {
      int carry = c.carry;
      if (pass == 1) {
        if (step == 0) break;
        carry = int(std::max<int64_t>(std::min<int64_t>(carry - step, kCarryLimit), -kCarryLimit));
      }
      int carryAfter = 0;
      size_t used = 0;
      AssembleStrip(run, carry, width, rows, shift, trial, &carryAfter, &used);
      if (pass == 0 && !trial.ranOut) step = BlockStep(trial, width, 0, rows);
      uint32_t unsound = trial.ranOut ? rows + 1 : 0;
      if (!trial.ranOut)
        for (uint32_t r = 0; r < rows; ++r)
          unsound += !judge.sound(trial, width, r, firstRow + r, true);
      tries.push_back({shift, carry, unsound, above.distance(trial, width, firstRow, rows)});
    }
  }
  // Fewest unsound rows, then the best line-up; the nearest shift on a tie.
  const Try* pick = &tries[0];
  for (const Try& t : tries)
    if (t.unsound < pick->unsound || (t.unsound == pick->unsound && t.distance < pick->distance))
      pick = &t;
  int carryAfter = 0;
  size_t used = 0;
  AssembleStrip(run, pick->carry, width, rows, pick->shift, out, &carryAfter, &used);
  if (used) c.in = run.after[used - 1];
  c.carry = carryAfter;
}

// The first `count` values of a strip to the frame's, held to 10 bits.
void StoreValues(const Strip& strip, size_t count, uint16_t* out) {
  const int* v = strip.values.data();
  for (size_t i = 0; i < count; ++i) out[i] = Hold(v[i]);
}

bool StripSound(const Strip& strip) {
  if (strip.ranOut) return false;
  for (uint8_t bad : strip.rowBad)
    if (bad) return false;
  return true;
}

}  // namespace

void DecodeCanonCompressed(ByteView record, unsigned tableSet, bool lowBits, CfaImage& image,
                           RawProgressTicker& ticker, RawDamage* damage) {
  const uint32_t w = image.width, h = image.height;
  const size_t lowSize = LowBitsSize(image.width, image.height, lowBits);
  const size_t streamAt = lowSize + kCanonStreamGap;
  if (record.size() < CanonCompressedMinimumSize(w, h, lowBits))
    ThrowRawDataCorrupt(__FILE__, __LINE__);

  const CanonHuffman& huff = CanonHuffman::ForSet(tableSet);
  Cursor cursor{StuffedBitReader(record.tail(streamAt)), 0};
  uint16_t* pixels = image.pixels.data();
  Strip strip;
  bool lost = false;  // the strip above ended in damage
  uint32_t lostStrips = 0;
  RowJudge judge;
  SoundRows above;
  std::vector<uint8_t> bad(kStripRows);
  for (uint32_t row = 0; row < h; row += kStripRows) {
    const uint32_t rows = std::min(kStripRows, h - row);
    uint16_t* out = pixels + size_t(row) * w;
    if (lost && ++lostStrips > kLostStrips) {
      if (damage) damage->markRows(row, h);
      std::fill(out, pixels + size_t(h) * w, uint16_t(0));
      if (lowBits) ApplyLowBits(record, w, row, out, size_t(h - row) * w);
      ticker.rowsDone(h);
      return;
    }
    if (lost) {
      FindFooting(cursor, huff, w, row, rows, judge, above, strip);
    } else {
      lostStrips = 0;
      DecodeStrip(cursor, huff, w, rows, strip);
    }
    const uint32_t valid = strip.ranOut ? strip.ranOutRow : rows;
    const bool sound = StripSound(strip);

    std::fill(bad.begin(), bad.end(), uint8_t(0));
    if (lost) {
      for (uint32_t r = 0; r < valid; ++r) bad[r] = !judge.sound(strip, w, r, row + r, true);
    } else if (!sound) {
      // The picture's activity before the damage says how busy a sound row
      // may be afterwards.
      const uint32_t before = std::min<uint32_t>(row, kStripRows);
      double activity = 0;
      for (uint32_t r = row - before; r < row; ++r)
        activity += RowActivity(pixels + size_t(r) * w, w);
      judge.activityLimit = before ? 3 * activity / before + 8 : 1e300;
      judge.pixels = pixels;
      judge.damageRow = row;
      judge.above = &above;
      uint32_t first = valid;
      for (uint32_t r = 0; r < valid && first == valid; ++r)
        if (strip.rowBad[r]) first = r;
      // Damage shows a little after it happens: rows just above the first
      // bad value that already step at block starts went wrong with it.
      uint32_t from = first;
      while (from > 0 && !judge.sound(strip, w, from - 1, row + from - 1, false)) --from;
      for (uint32_t r = from; r < valid; ++r)
        bad[r] = r <= first || !judge.sound(strip, w, r, row + r, false);
    }
    lost = strip.ranOut;
    for (uint32_t r = 0; r < valid; ++r)
      if (bad[r]) {
        lost = true;
        if (damage) damage->markRow(row + r);
      }
    for (uint32_t parity = 0; parity < 2; ++parity)
      for (uint32_t r = valid; r-- > 0;)
        if (((row + r) & 1) == parity && !bad[r]) {
          const int* v = strip.values.data() + size_t(r) * w;
          above.row[parity].assign(v, v + w);
          above.index[parity] = row + r;
          break;
        }
    StoreValues(strip, size_t(valid) * w, out);
    if (strip.ranOut) {
      if (damage) damage->markRows(row + valid, h);
      std::fill(out + size_t(valid) * w, pixels + size_t(h) * w, uint16_t(0));
    }
    if (lowBits) {
      const uint32_t done = strip.ranOut ? h - row : rows;
      ApplyLowBits(record, w, row, out, size_t(done) * w);
    }
    if (strip.ranOut) {
      ticker.rowsDone(h);
      return;
    }
    ticker.rowsDone(row + rows);
  }
}

struct CanonStripDecoder::State {
  const ByteSource& record;
  const CanonHuffman& huff;
  bool lowBits;
  uint32_t width, height;
  StuffedBitWindow stream;
  struct Start {
    StuffedBitPosition at;
    int carry;
  };
  std::vector<Start> starts;
  Strip strip;
  std::vector<uint16_t> values;  // one strip's, for the scan
  std::vector<uint8_t> low;      // one strip's low bits
};

CanonStripDecoder::CanonStripDecoder(const ByteSource& record, unsigned tableSet, bool lowBits,
                                     uint32_t width, uint32_t height, size_t windowBytes) {
  const uint64_t streamAt = LowBitsSize(width, height, lowBits) + kCanonStreamGap;
  state_.reset(new State{record,
                         CanonHuffman::ForSet(tableSet),
                         lowBits,
                         width,
                         height,
                         StuffedBitWindow(record, streamAt, record.size() - streamAt, windowBytes),
                         {},
                         {},
                         {},
                         {}});
}

CanonStripDecoder::~CanonStripDecoder() = default;

bool CanonStripDecoder::Scan(RawProgressTicker& ticker, CfaImage* left) {
  State& s = *state_;
  const uint32_t w = s.width, h = s.height;
  Cursor cursor{StuffedBitReader(s.stream, StuffedBitPosition()), 0};
  s.starts.clear();
  s.starts.reserve((size_t(h) + kStripRows - 1) / kStripRows);
  s.values.resize(size_t(std::min(kStripRows, h)) * w);
  const uint32_t keep = left ? std::min(left->width, w) : 0;
  for (uint32_t row = 0; row < h; row += kStripRows) {
    const uint32_t rows = std::min(kStripRows, h - row);
    s.starts.push_back({cursor.in.position(), cursor.carry});
    if (!DecodeSoundStrip(cursor, s.huff, w, rows, nullptr, s.values.data())) return false;
    // The kept columns only; a strip's low bits in one read, those of a
    // row's first pixels leading its bytes.
    if (keep && s.lowBits) ReadLowBits(s.record, w, row, size_t(rows) * w, s.low);
    for (uint32_t r = 0; r < rows && keep; ++r) {
      const uint16_t* v = s.values.data() + size_t(r) * w;
      uint16_t* kept = &left->at(0, row + r);
      std::copy_n(v, keep, kept);
      if (s.lowBits) ApplyLowBits(s.low.data() + size_t(r) * w / 4, kept, keep);
    }
    ticker.rowsDone(row + rows);
  }
  return true;
}

void CanonStripDecoder::Decode(uint32_t strip, uint16_t* out) {
  State& s = *state_;
  const uint32_t row = strip * kStripRows, rows = std::min(kStripRows, s.height - row);
  const State::Start& start = s.starts.at(strip);
  if (s.lowBits) ReadLowBits(s.record, s.width, row, size_t(rows) * s.width, s.low);
  const uint8_t* low = s.lowBits ? s.low.data() : nullptr;
  Cursor cursor{StuffedBitReader(s.stream, start.at), start.carry};
  if (DecodeSoundStrip(cursor, s.huff, s.width, rows, low, out)) return;
  // The record no longer reads as the scan found it: as the frame decoder
  // would take this strip.
  cursor = Cursor{StuffedBitReader(s.stream, start.at), start.carry};
  DecodeStrip(cursor, s.huff, s.width, rows, s.strip);
  StoreValues(s.strip, size_t(rows) * s.width, out);
  if (low) ApplyLowBits(low, out, size_t(rows) * s.width);
}

std::vector<uint8_t> EncodeCanonCompressed(const CfaImage& image, unsigned tableSet, bool lowBits) {
  const uint32_t w = image.width, h = image.height;
  const size_t count = size_t(w) * h;
  std::vector<uint8_t> out(LowBitsSize(image.width, image.height, lowBits) + kCanonStreamGap, 0);
  out.reserve(out.size() + count);
  const unsigned shift = lowBits ? 2 : 0;
  const int top = (1 << (10 + shift)) - 1;
  auto value = [&](size_t p) { return int(std::min<int>(image.pixels[p], top)); };
  if (lowBits)
    for (size_t p = 0; p < count; ++p) out[p >> 2] |= uint8_t((value(p) & 3) << ((p & 3) << 1));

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
