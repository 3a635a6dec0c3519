#include "develop/pssdk/ciff/CiffHeapWalk.h"

#include <cstring>

#include "develop/pssdk/ciff/CiffTags.h"

namespace {

constexpr size_t kRecordSize = 10;

class Walk {
 public:
  explicit Walk(const CiffWalkRules& rules) : rules_(rules) {}

  void Heap(ByteView heap, int depth, uint16_t heapType);
  std::vector<CiffRecord>& records() { return records_; }

 private:
  // Throws under the strict rules; otherwise the caller leaves the damage out.
  void Damage() const {
    if (rules_.throwOnDamage) throw ByteViewError();
  }
  void LostHeap(int depth) const {
    if (depth == 1 && rules_.throwOnLostRoot) throw ByteViewError();
    Damage();
  }

  const CiffWalkRules& rules_;
  std::vector<CiffRecord> records_;
  size_t visited_ = 0;
  bool stopped_ = false;
};

void Walk::Heap(ByteView heap, int depth, uint16_t heapType) {
  if (depth > rules_.maxDepth || heap.size() < 4) return LostHeap(depth);
  // The table lies before the heap's closing offset word.
  const ByteView body = heap.sub(0, heap.size() - 4);
  const uint32_t tableOffset = heap.u32(heap.size() - 4);
  if (!body.has(tableOffset, 2)) return LostHeap(depth);
  const int count = body.i16(tableOffset);
  const ByteView area = rules_.dataBeforeTableOffset ? body : heap;
  for (int i = 0; i < count && !stopped_; ++i) {
    const size_t at = size_t(tableOffset) + 2 + kRecordSize * size_t(i);
    if (!body.has(at, kRecordSize)) return Damage();
    if (visited_ >= rules_.maxRecords) {
      stopped_ = true;
      return Damage();
    }
    ++visited_;
    CiffRecord rec;
    rec.type = body.u16(at);
    rec.depth = depth;
    rec.parentType = heapType;
    if (ciff::IsInRecord(rec.type)) {
      rec.data = body.sub(at + 2, 8);
      records_.push_back(rec);
      continue;
    }
    const uint32_t length = body.u32(at + 2);
    const uint32_t offset = body.u32(at + 6);
    if (!area.has(offset, length)) {
      Damage();
      continue;
    }
    rec.data = area.sub(offset, length);
    records_.push_back(rec);
    if (ciff::IsSubHeap(rec.type)) Heap(rec.data, depth + 1, rec.type);
  }
}

}  // namespace

bool ReadCiffHeader(ByteView file, CiffHeader* header) {
  if (!file.has(0, 14) || std::memcmp(file.data() + 6, "HEAPCCDR", 8) != 0) return false;
  const uint8_t a = file.u8(0), b = file.u8(1);
  ByteView::Order order;
  if (a == 'I' && b == 'I')
    order = ByteView::Order::Little;
  else if (a == 'M' && b == 'M')
    order = ByteView::Order::Big;
  else
    return false;
  header->order = order;
  header->headerLength = file.withOrder(order).u32(2);
  return true;
}

std::vector<CiffRecord> WalkCiffHeaps(ByteView root, const CiffWalkRules& rules) {
  Walk walk(rules);
  walk.Heap(root, 1, 0);
  return std::move(walk.records());
}
