/*
 * Serialises values in a chosen byte order and assembles them into nested CIFF heaps. Records are
 * collected first, and Build then writes the data in the order added, followed by the table that
 * points back at it. A child heap is built to bytes and stored as ordinary data of its parent, and
 * BuildCiffFile puts the file header before the root heap.
 */
#include "tools/crwgen/CiffWriter.h"

#include <cstring>
#include <stdexcept>

#include "develop/pssdk/ciff/CiffDocument.h"
#include "develop/pssdk/ciff/CiffTags.h"

CiffBytes& CiffBytes::u8(uint8_t v) {
  bytes_.push_back(v);
  return *this;
}

CiffBytes& CiffBytes::u16(uint16_t v) {
  // Wider values are split down to single bytes here, so the result does not depend on the host's
  // byte order.
  if (order_ == ByteView::Order::Little) return u8(uint8_t(v)).u8(uint8_t(v >> 8));
  return u8(uint8_t(v >> 8)).u8(uint8_t(v));
}

CiffBytes& CiffBytes::u32(uint32_t v) {
  if (order_ == ByteView::Order::Little) return u16(uint16_t(v)).u16(uint16_t(v >> 16));
  return u16(uint16_t(v >> 16)).u16(uint16_t(v));
}

CiffBytes& CiffBytes::f32(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return u32(bits);
}

CiffBytes& CiffBytes::text(const std::string& s, size_t fieldSize) {
  bytes_.insert(bytes_.end(), s.begin(), s.end());
  u8(0);
  // Pads only: text longer than the field is kept whole with its NUL, so the record grows past
  // fieldSize.
  for (size_t n = s.size() + 1; n < fieldSize; ++n) u8(0);
  return *this;
}

CiffBytes& CiffBytes::raw(const std::vector<uint8_t>& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

void CiffHeapWriter::AddData(uint16_t type, std::vector<uint8_t> data) {
  entries_.push_back({uint16_t(type & ~ciff::kInRecordBit), Kind::Data, std::move(data)});
}

void CiffHeapWriter::AddInRecord(uint16_t type, const std::vector<uint8_t>& data) {
  if (data.size() > 8) throw std::invalid_argument("in-record data holds 8 bytes at most");
  std::vector<uint8_t> padded(data);
  padded.resize(8, 0);
  entries_.push_back({uint16_t(type | ciff::kInRecordBit), Kind::InRecord, std::move(padded)});
}

// The child is built now, so records added to it afterwards do not reach this heap.
void CiffHeapWriter::AddHeap(uint16_t type, const CiffHeapWriter& heap) {
  AddData(type, heap.Build());
}

void CiffHeapWriter::AddRecord(uint16_t type, uint32_t length, uint32_t offset) {
  entries_.push_back({type, Kind::Given, {}, length, offset});
}

std::vector<uint8_t> CiffHeapWriter::Build() const {
  if (entries_.size() > 0x7FFF) throw std::length_error("too many CIFF records");
  CiffBytes out(order_);
  std::vector<uint32_t> offsets;
  for (const Entry& e : entries_) {
    // Offsets count from the start of this heap, not of the file, so a built heap can be placed
    // anywhere.
    offsets.push_back(uint32_t(out.bytes().size()));
    if (e.kind != Kind::Data) continue;
    out.raw(e.data);
    // The pad byte is not part of the record's length: 3 bytes at offset 0 are listed as length 3,
    // and the next data starts at 4.
    if (align_ == CiffDataAlign::Even && out.bytes().size() % 2) out.u8(0);
  }
  uint32_t table = uint32_t(out.bytes().size());
  out.u16(countForced_ ? forcedCount_ : uint16_t(entries_.size()));
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    out.u16(e.type);
    switch (e.kind) {
      case Kind::InRecord:
        out.raw(e.data);
        break;
      case Kind::Data:
        out.u32(uint32_t(e.data.size())).u32(offsets[i]);
        break;
      case Kind::Given:
        out.u32(e.length).u32(e.offset);
        break;
    }
  }
  // Must stay the last four bytes, since a reader finds the table from the heap's end.
  out.u32(table);
  return std::move(out.bytes());
}

std::vector<uint8_t> BuildCiffFile(const CiffHeapWriter& root) {
  CiffBytes out(root.order());
  const char* mark = root.order() == ByteView::Order::Little ? "II" : "MM";
  out.u8(uint8_t(mark[0])).u8(uint8_t(mark[1]));
  // The header is 2 + 4 + 8 + 12 = 26 bytes, and the root heap follows directly.
  out.u32(CiffDocument::kHeaderLength);
  for (const char* p = "HEAPCCDR"; *p; ++p) out.u8(uint8_t(*p));
  out.u32(0x00010002).u32(0).u32(0);
  out.raw(root.Build());
  return std::move(out.bytes());
}
