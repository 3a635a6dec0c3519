/*
 * Turns a root heap into a flat list of records by reading the table whose offset sits in the
 * heap's last four bytes. Both entry points make one Walk, which checks each table entry against
 * its heap, adds the record and then recurses into sub-heaps. A heap held in memory goes through
 * Heap alone; one read from a source starts in Root, which loads the pieces, while its sub-heaps
 * are walked by Heap inside the piece already loaded. The record count and the stop flag are
 * shared by all depths.
 */
#include "develop/pssdk/ciff/CiffHeapWalk.h"

#include <algorithm>
#include <cstring>

#include "develop/pssdk/ciff/CiffTags.h"

namespace {

// Two bytes of type, then eight that hold either the data itself or a u32 length and a u32 offset.
constexpr size_t kRecordSize = 10;

class Walk {
 public:
  explicit Walk(const CiffWalkRules& rules) : rules_(rules) {}

  void Heap(ByteView heap, int depth, uint16_t heapType);
  void Root(const ByteSource& root, ByteView::Order order, uint16_t leaveOut, CiffPieces* pieces);
  std::vector<CiffRecord>& records() { return records_; }

 private:
  // Throws under the strict rules; otherwise the caller leaves the damage out.
  void Damage() const {
    if (rules_.throwOnDamage) throw ByteViewError();
  }
  // When this returns instead of throwing, the heap adds no records but its own record stays
  // listed.
  void LostHeap(int depth) const {
    if (depth == 1 && rules_.throwOnLostRoot) throw ByteViewError();
    Damage();
  }
  // table: the heap's body from the table's offset on. data(offset, length,
  // rec) sets the data of a record that lies in the heap's area.
  template <typename Data>
  void Table(ByteView table, uint64_t areaSize, int depth, uint16_t heapType, Data data);

  const CiffWalkRules& rules_;
  std::vector<CiffRecord> records_;
  size_t visited_ = 0;
  bool stopped_ = false;
};

template <typename Data>
void Walk::Table(ByteView table, uint64_t areaSize, int depth, uint16_t heapType, Data data) {
  // The count is signed, so a negative one gives an empty heap.
  const int count = table.i16(0);
  for (int i = 0; i < count && !stopped_; ++i) {
    const size_t at = 2 + kRecordSize * size_t(i);
    if (!table.has(at, kRecordSize)) return Damage();
    if (visited_ >= rules_.maxRecords) {
      stopped_ = true;
      return Damage();
    }
    ++visited_;
    CiffRecord rec;
    rec.type = table.u16(at);
    rec.depth = depth;
    rec.parentType = heapType;
    if (ciff::IsInRecord(rec.type)) {
      rec.data = table.sub(at + 2, 8);
      records_.push_back(rec);
      continue;
    }
    const uint32_t length = table.u32(at + 2);
    const uint32_t offset = table.u32(at + 6);
    // Subtracting avoids a 32-bit wrap: offset 0xFFFFFFF0 plus length 0x20 would come out as 0x10
    // and seem to fit.
    if (offset > areaSize || length > areaSize - offset) {
      Damage();
      continue;
    }
    data(offset, length, rec);
    // Added before the recursion, which is what puts a sub-heap's records right after their own.
    records_.push_back(rec);
    if (ciff::IsSubHeap(rec.type)) Heap(rec.data, depth + 1, rec.type);
  }
}

void Walk::Heap(ByteView heap, int depth, uint16_t heapType) {
  if (depth > rules_.maxDepth || heap.size() < 4) return LostHeap(depth);
  // The table lies before the heap's closing offset word.
  const ByteView body = heap.sub(0, heap.size() - 4);
  const uint32_t tableOffset = heap.u32(heap.size() - 4);
  if (!body.has(tableOffset, 2)) return LostHeap(depth);
  const ByteView area = rules_.dataBeforeTableOffset ? body : heap;
  Table(body.tail(tableOffset), area.size(), depth, heapType,
        [&](uint32_t offset, uint32_t length, CiffRecord& rec) {
          rec.data = area.sub(offset, length);
        });
}

void Walk::Root(const ByteSource& root, ByteView::Order order, uint16_t leaveOut,
                CiffPieces* pieces) {
  auto read = [&](uint64_t offset, size_t length) -> ByteView {
    // Growing the outer vector moves the inner ones without moving their bytes, so views handed
    // out earlier stay valid.
    pieces->emplace_back(length);
    std::vector<uint8_t>& piece = pieces->back();
    if (length && !root.Read(offset, length, piece.data())) throw ByteViewError();
    return ByteView(piece.data(), length, order);
  };
  if (rules_.maxDepth < 1 || root.size() < 4) return LostHeap(1);
  const uint64_t bodySize = root.size() - 4;
  const uint32_t tableOffset = read(bodySize, 4).u32(0);
  if (tableOffset > bodySize || bodySize - tableOffset < 2) return LostHeap(1);
  // Only the entries that fit the body: the walk stops at the first that does not.
  const int count = read(tableOffset, 2).i16(0);
  // With a body of 100 bytes and the table at 58, (100 - 58 - 2) / 10 gives 4 entries. If the
  // count says 9, Table still reads 9 from the piece and reports damage at the fifth.
  const uint64_t fit = (bodySize - tableOffset - 2) / kRecordSize;
  const size_t entries = count <= 0 ? 0 : size_t(std::min<uint64_t>(uint64_t(count), fit));
  const ByteView table = read(tableOffset, 2 + kRecordSize * entries);
  uint64_t budget = root.size();
  bool left = false;
  Table(table, rules_.dataBeforeTableOffset ? bodySize : root.size(), 1, 0,
        [&](uint32_t offset, uint32_t length, CiffRecord& rec) {
          // Sub-heaps are never left out, because Table walks their data next.
          if (!left && length && !ciff::IsSubHeap(rec.type) &&
              (rec.type & ciff::kIdMask) == (leaveOut & ciff::kIdMask)) {
            left = true;
            rec.sourceOffset = offset;
            rec.sourceLength = length;
            return;
          }
          // Throws even under lenient rules. Records sharing bytes each pay their full length,
          // which bounds the memory read.
          if (length > budget) throw ByteViewError();
          budget -= length;
          rec.data = read(offset, length);
        });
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
  // Read through a reordered view, since the caller's view may have the other byte order.
  header->headerLength = file.withOrder(order).u32(2);
  return true;
}

std::vector<CiffRecord> WalkCiffHeaps(ByteView root, const CiffWalkRules& rules) {
  Walk walk(rules);
  walk.Heap(root, 1, 0);
  // records() returns a reference, so without the move the list would be copied.
  return std::move(walk.records());
}

std::vector<CiffRecord> WalkCiffHeaps(const ByteSource& root, ByteView::Order order,
                                      const CiffWalkRules& rules, uint16_t leaveOut,
                                      CiffPieces* pieces) {
  Walk walk(rules);
  walk.Root(root, order, leaveOut, pieces);
  return std::move(walk.records());
}
