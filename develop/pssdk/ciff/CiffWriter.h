// Builds CIFF containers the way the cameras lay them out: each heap holds
// its records' data first, then the record table, then the table's offset.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/ByteView.h"

// Bytes in a chosen byte order, for record data.
class CiffBytes {
 public:
  explicit CiffBytes(ByteView::Order order) : order_(order) {}
  CiffBytes& u8(uint8_t v);
  CiffBytes& u16(uint16_t v);
  CiffBytes& i16(int16_t v) { return u16(uint16_t(v)); }
  CiffBytes& u32(uint32_t v);
  CiffBytes& f32(float v);
  // The text, then a NUL; padded with NULs to fieldSize when given.
  CiffBytes& text(const std::string& s, size_t fieldSize = 0);
  CiffBytes& raw(const std::vector<uint8_t>& bytes);
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  ByteView::Order order_;
  std::vector<uint8_t> bytes_;
};

class CiffHeapWriter {
 public:
  explicit CiffHeapWriter(ByteView::Order order) : order_(order) {}
  ByteView::Order order() const { return order_; }
  CiffBytes Bytes() const { return CiffBytes(order_); }

  // Data kept in the heap; types below 0x4000.
  void AddData(uint16_t type, std::vector<uint8_t> data);
  // Data kept in the record itself (at most 8 bytes, NUL padded); bit 14 is set here.
  void AddInRecord(uint16_t type, const std::vector<uint8_t>& data);
  void AddHeap(uint16_t type, const CiffHeapWriter& heap);

  std::vector<uint8_t> Build() const;

 private:
  struct Entry {
    uint16_t type;
    bool inRecord;
    std::vector<uint8_t> data;
  };
  ByteView::Order order_;
  std::vector<Entry> entries_;
};

// Header ("II"/"MM", length 26, "HEAPCCDR", version 1.2) and the root heap.
std::vector<uint8_t> BuildCiffFile(const CiffHeapWriter& root);
