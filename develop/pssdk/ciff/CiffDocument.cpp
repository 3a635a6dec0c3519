#include "develop/pssdk/ciff/CiffDocument.h"

#include <cstring>

#include "develop/pssdk/ciff/CiffTags.h"
#include "develop/pssdk/psCException.h"

namespace {

[[noreturn]] void Fail() { throw psCException(kPsBadCiff, __FILE__, __LINE__); }

bool OrderOf(ByteView file, ByteView::Order* order) {
  if (!file.has(0, 2)) return false;
  uint8_t a = file.u8(0), b = file.u8(1);
  if (a == 'I' && b == 'I') *order = ByteView::Order::Little;
  else if (a == 'M' && b == 'M') *order = ByteView::Order::Big;
  else return false;
  return true;
}

}  // namespace

bool CiffDocument::LooksLikeCiff(ByteView head) {
  ByteView::Order order;
  if (!OrderOf(head, &order) || !head.has(6, 8)) return false;
  return std::memcmp(head.data() + 6, "HEAPCCDR", 8) == 0;
}

CiffDocument CiffDocument::Parse(ByteView file) {
  CiffDocument doc;
  if (!LooksLikeCiff(file)) Fail();
  OrderOf(file, &doc.order_);
  ByteView view = file.withOrder(doc.order_);
  doc.headerLength_ = view.u32(2);
  // The header itself is 14 bytes at least; the root heap needs its offset word.
  if (doc.headerLength_ < 14 || !view.has(doc.headerLength_, 4)) Fail();
  try {
    doc.WalkHeap(view.tail(doc.headerLength_), 1, 0);
  } catch (const ByteViewError&) {
    Fail();
  }
  return doc;
}

void CiffDocument::WalkHeap(ByteView heap, int depth, uint16_t heapType) {
  if (depth > kMaxDepth || heap.size() < 4) Fail();
  // The table and the data lie before the heap's closing offset word; a
  // sub-heap cut from this body is strictly smaller than its parent.
  ByteView body = heap.sub(0, heap.size() - 4);
  uint32_t tableOffset = heap.u32(heap.size() - 4);
  int16_t count = body.i16(tableOffset);
  if (count <= 0) return;
  ByteView table = body.sub(size_t(tableOffset) + 2, size_t(count) * 10);
  for (int i = 0; i < count; ++i) {
    if (records_.size() >= kMaxRecords) Fail();
    size_t at = size_t(i) * 10;
    CiffRecord rec;
    rec.type = table.u16(at);
    rec.depth = depth;
    rec.parentType = heapType;
    if (ciff::IsInRecord(rec.type)) {
      rec.data = table.sub(at + 2, 8);
      records_.push_back(rec);
      continue;
    }
    uint32_t length = table.u32(at + 2);
    uint32_t offset = table.u32(at + 6);
    rec.data = body.sub(offset, length);
    records_.push_back(rec);
    if (ciff::IsSubHeap(rec.type)) WalkHeap(rec.data, depth + 1, rec.type);
  }
}

const CiffRecord* CiffDocument::Find(uint16_t id) const {
  for (const CiffRecord& rec : records_)
    if ((rec.type & ciff::kIdMask) == (id & ciff::kIdMask)) return &rec;
  return nullptr;
}
