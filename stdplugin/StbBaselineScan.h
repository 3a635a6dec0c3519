// stb's decoding of a baseline scan again, step for step: the same blocks in
// the same order through the same guarded IDCT, the same restart handling,
// and inside each block the same bit buffer with the same refills at the
// same counts, so that every coefficient, and the state stb is handed back,
// are what its own decoder makes. What differs is how: the bit buffer lives
// in registers and is refilled from the data itself, a word at a time up to
// the next 0xFF, and a table of the next ten bits gives a code's run, its
// length and its value together. stb's reading is bypassed only while its
// outcome is certain: a block that meets a marker, the data's end or a code
// stb rejects is decoded again by stb itself from where it began, nothing of
// the first try kept. Progressive scans stay stb's. Include after
// develop/pssdk/StbJpegLoad.h, with stdplugin/StbScanRoute.h before
// stb_image.h.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// stb's bit buffer (the next bits at the top, count of them valid, zeros
// below), the next byte it would read, and the first 0xFF from there on.
struct ScanBits {
  uint32_t buffer;
  int count;
  const stbi_uc* at;
  const stbi_uc* clear;
  const stbi_uc* end;
};

inline const stbi_uc* NextFf(const stbi_uc* at, const stbi_uc* end) {
  const void* ff = std::memchr(at, 0xFF, size_t(end - at));
  return ff ? static_cast<const stbi_uc*>(ff) : end;
}

// stbi__grow_buffer_unsafe near a 0xFF or the end: a byte at a time; the
// count is -1 where stb would meet a marker or the data's end instead. Out
// of line, and by value, so that the decoder keeps its bits in registers.
__attribute__((noinline)) ScanBits ScanRefillBytes(ScanBits r) {
  do {
    if (r.at == r.end) break;
    const uint32_t byte = *r.at++;
    if (byte == 0xFF) {
      // Only a stuffed 0xFF is data; stb also skips fill bytes, left to it.
      if (r.at == r.end || *r.at != 0) break;
      ++r.at;
      r.clear = NextFf(r.at, r.end);
    }
    r.buffer |= byte << (24 - r.count);
    r.count += 8;
  } while (r.count <= 24);
  if (r.count <= 24) r.count = -1;
  return r;
}

// What stbi__grow_buffer_unsafe does from a count below 16: whole bytes
// until more than 24 bits are held. False where stb would meet a marker or
// the data's end instead.
inline bool ScanRefill(ScanBits& r) {
  if (__builtin_expect(r.clear - r.at < 4, 0)) {
    r = ScanRefillBytes(r);
    return r.count >= 0;
  }
  uint32_t word;
  std::memcpy(&word, r.at, 4);
  // As many whole bytes as fit: the bits below them stay zero.
  const int taken = (32 - r.count) & ~7;
  r.buffer |= (__builtin_bswap32(word) >> r.count) & (~0u << ((32 - r.count) & 7));
  r.count += taken;
  r.at += taken >> 3;
  return true;
}

// stbi__jpeg_huff_decode with at least 16 bits held; -1 where stb fails.
template <typename Huffman>
inline int ScanSymbol(ScanBits& r, const Huffman& h) {
  const int fast = h.fast[r.buffer >> (32 - FAST_BITS)];
  if (fast < 255) {
    const int length = h.size[fast];
    r.buffer <<= length;
    r.count -= length;
    return h.values[fast];
  }
  const uint32_t top = r.buffer >> 16;
  int length = FAST_BITS + 1;
  while (length < 17 && top >= h.maxcode[length]) ++length;
  if (length == 17) return -1;
  const int index = int((r.buffer >> (32 - length)) & stbi__bmask[length]) + h.delta[length];
  if (index < 0 || index > 255) return -1;
  r.buffer <<= length;
  r.count -= length;
  return h.values[index];
}

// stbi__extend_receive of 1 to 15 bits, held already.
inline int ScanExtend(ScanBits& r, int n) {
  const int sign = int(r.buffer >> 31);
  uint32_t k = (r.buffer << n) | (r.buffer >> (32 - n));
  r.buffer = k & ~stbi__bmask[n];
  k &= stbi__bmask[n];
  r.count -= n;
  return int(k) + (stbi__jbias[n] & (sign - 1));
}

// An AC table's entries for the next ten bits: the bits taken (0 when the
// code is longer), the run of zeros, and either the value, or the value's
// size when it does not fit in the ten bits, or the end of the block.
constexpr int kLookupBits = 10;
constexpr uint32_t kLookupEnd = 1u << 9;
constexpr uint32_t kLookupSizeFollows = 1u << 10;
static_assert(FAST_BITS < kLookupBits && kLookupBits <= 16, "codes stb's fast table misses");

// Each entry is what stb's own decoding of those bits gives, through its
// fast table and its longer codes' limits, quirks of odd tables included.
template <typename Huffman>
void BuildLookup(const Huffman& h, uint32_t* lookup) {
  for (uint32_t bits = 0; bits < (1u << kLookupBits); ++bits) {
    int length = 0, rs = 0;
    const int fast = h.fast[bits >> (kLookupBits - FAST_BITS)];
    if (fast < 255) {
      length = h.size[fast];
      rs = h.values[fast];
    } else {
      for (int k = FAST_BITS + 1; k <= kLookupBits && !length; ++k) {
        if ((bits << (16 - kLookupBits)) >= h.maxcode[k]) continue;
        const int index = int(bits >> (kLookupBits - k)) + h.delta[k];
        if (index < 0 || index > 255) break;
        length = k;
        rs = h.values[index];
      }
    }
    uint32_t entry = 0;
    const int size = rs & 15, run = rs >> 4;
    if (length == 0) {
      entry = 0;
    } else if (size == 0) {
      // Sixteen zeros are fifteen and a zero written where one is already.
      entry = rs == 0xF0 ? uint32_t(length) | 15u << 5 : uint32_t(length) | kLookupEnd;
    } else if (length + size <= kLookupBits) {
      const uint32_t raw = (bits >> (kLookupBits - length - size)) & ((1u << size) - 1);
      const int value = raw >> (size - 1) ? int(raw) : int(raw) - (1 << size) + 1;
      entry = uint32_t(length + size) | uint32_t(run) << 5 | uint32_t(uint16_t(value)) << 16;
    } else {
      entry = uint32_t(length) | uint32_t(run) << 5 | kLookupSizeFollows | uint32_t(size) << 11;
    }
    lookup[bits] = entry;
  }
}

// Out of line: SSE2 code would make the decoder realign its stack, which
// costs it a register.
__attribute__((noinline)) void ZeroBlock(short* data) {
#ifdef __SSE2__
  // Spelt out: as a loop the compiler makes it a string instruction, slow to start.
  __m128i* at = reinterpret_cast<__m128i*>(data);
  const __m128i zero = _mm_setzero_si128();
  _mm_storeu_si128(at, zero);
  _mm_storeu_si128(at + 1, zero);
  _mm_storeu_si128(at + 2, zero);
  _mm_storeu_si128(at + 3, zero);
  _mm_storeu_si128(at + 4, zero);
  _mm_storeu_si128(at + 5, zero);
  _mm_storeu_si128(at + 6, zero);
  _mm_storeu_si128(at + 7, zero);
#else
  std::memset(data, 0, 64 * sizeof(short));
#endif
}

inline short Coefficient(int value, const uint16_t* dequant, int at) {
  return short(value * dequant[at]);
}

// One block's coefficients and the new DC prediction; false where stb's own
// decode must run.
template <typename Huffman>
inline bool ScanBlock(ScanBits& r, short* data, const Huffman& hdc, const Huffman& hac,
                      const uint32_t* lookup, const uint16_t* dequant, int* dc) {
  if (r.count < 16 && !ScanRefill(r)) return false;
  const int t = ScanSymbol(r, hdc);
  if (t < 0 || t > 15) return false;
  ZeroBlock(data);
  int diff = 0;
  if (t) {
    if (r.count < t && !ScanRefill(r)) return false;
    diff = ScanExtend(r, t);
  }
  *dc += diff;
  data[0] = Coefficient(*dc, dequant, 0);
  // Where the next value lands; a damaged run reaches the table's tail.
  const stbi_uc* zig = stbi__jpeg_dezigzag + 1;
  const stbi_uc* const last = stbi__jpeg_dezigzag + 63;
  do {
    if (r.count < 16 && !ScanRefill(r)) return false;
    const uint32_t entry = lookup[r.buffer >> (32 - kLookupBits)];
    const int length = int(entry & 31);
    if (__builtin_expect(length == 0, 0)) {
      const int rs = ScanSymbol(r, hac);
      if (rs < 0) return false;
      const int size = rs & 15;
      if (size == 0) {
        if (rs != 0xF0) break;  // end of block; else sixteen zeros
        zig += 16;
        continue;
      }
      zig += rs >> 4;
      const int at = *zig++;
      if (r.count < size && !ScanRefill(r)) return false;
      data[at] = Coefficient(ScanExtend(r, size), dequant, at);
      continue;
    }
    r.buffer <<= length;
    r.count -= length;
    if (entry & kLookupEnd) break;
    zig += (entry >> 5) & 15;
    if (__builtin_expect((entry & kLookupSizeFollows) != 0, 0)) {
      const int size = int(entry >> 11) & 15;
      const int at = *zig++;
      if (r.count < size && !ScanRefill(r)) return false;
      data[at] = Coefficient(ScanExtend(r, size), dequant, at);
      continue;
    }
    const int at = *zig++;
    data[at] = Coefficient(int16_t(uint16_t(entry >> 16)), dequant, at);
  } while (zig <= last);
  return true;
}

// A baseline scan through the feed: stb's state while stb reads, ours (live)
// while the blocks are decoded here.
template <typename Jpeg>
struct BaselineScan {
  Jpeg& z;
  JpegFeed& feed;
  ScanBits r{};
  bool live = false;
  std::unique_ptr<uint32_t[]> lookups[4];
  // Each component's tables in this scan.
  struct Tables {
    const stbi__huffman* dc;
    const stbi__huffman* ac;
    const uint32_t* lookup;
    const uint16_t* dequant;
  } tables[4] = {};

  // stb's buffer holds the bytes the feed handed it last, just before at.
  void Take() {
    stbi__context& s = *z.s;
    if (z.nomore || z.code_bits < 0 || z.code_bits > 32 || !s.read_from_callbacks ||
        (feed.afterFf && s.img_buffer == s.img_buffer_end))
      return;
    r.buffer = z.code_buffer;
    r.count = z.code_bits;
    r.at = feed.at - (s.img_buffer_end - s.img_buffer);
    r.end = feed.end;
    r.clear = NextFf(r.at, r.end);
    live = true;
  }

  void Hand() {
    if (!live) return;
    live = false;
    stbi__context& s = *z.s;
    z.code_buffer = r.buffer;
    z.code_bits = r.count;
    if (r.at <= feed.at) {
      s.img_buffer = s.img_buffer_end - (feed.at - r.at);
    } else {
      // Past stb's buffer: it reads on from there, its last byte no 0xFF.
      feed.at = r.at;
      feed.afterFf = false;
      s.img_buffer = s.img_buffer_end;
    }
  }

  int Block(short* data, int n) {
    auto& c = z.img_comp[n];
    if (!live) Take();
    if (live) {
      // A copy the compiler may keep in registers.
      ScanBits bits = r;
      int dc = c.dc_pred;
      const Tables& t = tables[n];
      if (ScanBlock(bits, data, *t.dc, *t.ac, t.lookup, t.dequant, &dc)) {
        r = bits;
        c.dc_pred = dc;
        return 1;
      }
      Hand();
    }
    return stbi__jpeg_decode_block(&z, data, z.huff_dc + c.hd, z.huff_ac + c.ha, z.fast_ac[c.ha], n,
                                   z.dequant[c.tq]);
  }

  // After each MCU, as stb: false where the scan ends here.
  bool ToNextMcu() {
    if (--z.todo > 0) return true;
    Hand();
    if (z.code_bits < 24) stbi__grow_buffer_unsafe(&z);
    if (!STBI__RESTART(z.marker)) return false;
    stbi__jpeg_reset(&z);
    return true;
  }

  int Blocks() {
    alignas(16) short data[64];
    if (z.scan_n == 1) {
      // Not interleaved: the component's own blocks row by row, each an MCU.
      const int n = z.order[0];
      auto& c = z.img_comp[n];
      const int w = (c.x + 7) >> 3, h = (c.y + 7) >> 3;
      for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
          if (!Block(data, n)) return 0;
          StbIdctCall(&z, c.data + c.w2 * j * 8 + i * 8, c.w2, data);
          if (!ToNextMcu()) return 1;
        }
      return 1;
    }
    for (int j = 0; j < z.img_mcu_y; ++j)
      for (int i = 0; i < z.img_mcu_x; ++i) {
        for (int k = 0; k < z.scan_n; ++k) {
          const int n = z.order[k];
          auto& c = z.img_comp[n];
          for (int y = 0; y < c.v; ++y)
            for (int x = 0; x < c.h; ++x) {
              const int x2 = (i * c.h + x) * 8, y2 = (j * c.v + y) * 8;
              if (!Block(data, n)) return 0;
              StbIdctCall(&z, c.data + c.w2 * y2 + x2, c.w2, data);
            }
        }
        if (!ToNextMcu()) return 1;
      }
    return 1;
  }
};

template <typename Jpeg>
int StbScan(Jpeg* z) {
  JpegFeed* feed = FeedOf(*z);
  if (!feed || z->progressive) return StbOwnScan(z);
  BaselineScan<Jpeg> scan{*z, *feed};
  for (int k = 0; k < z->scan_n; ++k) {
    const int n = z->order[k];
    const auto& c = z->img_comp[n];
    auto& lookup = scan.lookups[c.ha];
    if (!lookup) {
      lookup.reset(new (std::nothrow) uint32_t[1u << kLookupBits]);
      if (!lookup) return StbOwnScan(z);
      BuildLookup(z->huff_ac[c.ha], lookup.get());
    }
    scan.tables[n] = {z->huff_dc + c.hd, z->huff_ac + c.ha, lookup.get(), z->dequant[c.tq]};
  }
  stbi__jpeg_reset(z);
  const int result = scan.Blocks();
  scan.Hand();
  return result;
}

}  // namespace
