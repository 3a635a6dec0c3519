// Canon's three Huffman table sets for compressed raw data (CIFF 0x1835
// selects one). Each tree: 16 code counts by length, then the symbols in code
// order; codes are canonical (as in JPEG). The first tree codes a block's DC
// difference size, the second (run << 4 | size) for the other 63 values, 0x00
// ending the block. Constants as published in dcraw's crw_init_tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "util/ByteView.h"

class CanonHuffman {
 public:
  explicit CanonHuffman(unsigned tableSet);  // 0..2; larger values mean 2

  // The three sets, each built on its first use and never changed: a decode
  // then costs no 128 KB table build, and holds only the tables of its set.
  static const CanonHuffman& ForSet(unsigned tableSet);

  // Decoding: index lookup() with the next maxBits() bits of the stream;
  // an entry is (length << 8 | symbol), length 0 for a code no tree assigns.
  unsigned maxBits(unsigned tree) const { return maxBits_[tree]; }
  const uint16_t* lookup(unsigned tree) const { return lookup_[tree].data(); }

  // The short way: index fast() with the next kFastBits bits. A code and its
  // value bits that fit in them give an entry of the bits to take (kFastTake),
  // the zeros to pass over first (kFastRun), whether a value follows
  // (kFastValue; its value in the high half, signed) or the block ends
  // (kFastEnd, second tree only); 0 for the rest, which lookup() decodes.
  static constexpr unsigned kFastBits = 12;
  static constexpr uint32_t kFastTake = 0x1f, kFastValue = 1u << 9, kFastEnd = 1u << 10;
  static constexpr unsigned kFastRunShift = 5;
  const uint32_t* fast(unsigned tree) const { return fast_[tree].data(); }

  // Encoding: code and length of a symbol, length 0 when the tree has none.
  uint16_t code(unsigned tree, uint8_t symbol) const { return codes_[tree][symbol]; }
  uint8_t length(unsigned tree, uint8_t symbol) const { return lengths_[tree][symbol]; }

 private:
  void build(unsigned tree, ByteView source);
  void buildFast(unsigned tree);

  unsigned maxBits_[2];
  std::vector<uint16_t> lookup_[2];
  std::vector<uint32_t> fast_[2];
  uint16_t codes_[2][256];
  uint8_t lengths_[2][256];
};
