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

// Cameras keep record data on even offsets; Packed puts it end to end.
enum class CiffDataAlign { Even, Packed };

class CiffHeapWriter {
 public:
  explicit CiffHeapWriter(ByteView::Order order, CiffDataAlign align = CiffDataAlign::Even)
      : order_(order), align_(align) {}
  ByteView::Order order() const { return order_; }
  CiffBytes Bytes() const { return CiffBytes(order_); }

  // Data kept in the heap; types below 0x4000.
  void AddData(uint16_t type, std::vector<uint8_t> data);
  // Data kept in the record itself (at most 8 bytes, NUL padded); bit 14 is set here.
  void AddInRecord(uint16_t type, const std::vector<uint8_t>& data);
  void AddHeap(uint16_t type, const CiffHeapWriter& heap);

  // Damaged forms. A record whose length and offset are written as given,
  // with no data stored for it; the type too is written as given.
  void AddRecord(uint16_t type, uint32_t length, uint32_t offset);
  // The table's count is written as this instead of the number of records.
  void ForceCount(uint16_t count) {
    forcedCount_ = count;
    countForced_ = true;
  }

  std::vector<uint8_t> Build() const;

 private:
  enum class Kind { Data, InRecord, Given };
  struct Entry {
    uint16_t type;
    Kind kind;
    std::vector<uint8_t> data;
    uint32_t length = 0, offset = 0;  // Given
  };
  ByteView::Order order_;
  CiffDataAlign align_;
  std::vector<Entry> entries_;
  bool countForced_ = false;
  uint16_t forcedCount_ = 0;
};

// Header ("II"/"MM", length 26, "HEAPCCDR", version 1.2) and the root heap.
std::vector<uint8_t> BuildCiffFile(const CiffHeapWriter& root);
