// Extractor fixtures in the CIFF writer's terms: a heap is described once
// and built in either byte order, data packed end to end so that a test's
// offsets are plain sums.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/crwgen/CiffWriter.h"

using Bytes = std::vector<uint8_t>;

class CiffTestHeap {
 public:
  // A record whose data is stored in this heap.
  CiffTestHeap& Data(uint16_t type, const Bytes& data) {
    items_.push_back({Kind::Data, type, data, {}, 0, 0});
    return *this;
  }
  // A record whose eight bytes hold the data itself.
  CiffTestHeap& InRecord(uint16_t type, uint32_t first, uint32_t second) {
    items_.push_back({Kind::InRecord, type, {}, {}, first, second});
    return *this;
  }
  CiffTestHeap& SubHeap(uint16_t type, const CiffTestHeap& heap) {
    items_.push_back({Kind::Heap, type, {}, {heap}, 0, 0});
    return *this;
  }
  // A record with the given length and offset, whatever lies there.
  CiffTestHeap& Raw(uint16_t type, uint32_t length, uint32_t offset) {
    items_.push_back({Kind::Given, type, {}, {}, length, offset});
    return *this;
  }
  // Stored as the record count instead of the real one.
  CiffTestHeap& ForceCount(uint16_t count) {
    forcedCount_ = int(count);
    return *this;
  }

  CiffHeapWriter Writer(bool bigEndian) const {
    const ByteView::Order order = bigEndian ? ByteView::Order::Big : ByteView::Order::Little;
    CiffHeapWriter heap(order, CiffDataAlign::Packed);
    for (const Item& item : items_) {
      switch (item.kind) {
        case Kind::Data:
          heap.AddData(item.type, item.data);
          break;
        case Kind::InRecord:
          heap.AddInRecord(item.type, heap.Bytes().u32(item.first).u32(item.second).bytes());
          break;
        case Kind::Heap:
          heap.AddHeap(item.type, item.heaps[0].Writer(bigEndian));
          break;
        case Kind::Given:
          heap.AddRecord(item.type, item.first, item.second);
          break;
      }
    }
    if (forcedCount_ >= 0) heap.ForceCount(uint16_t(forcedCount_));
    return heap;
  }
  Bytes Build(bool bigEndian) const { return Writer(bigEndian).Build(); }

 private:
  enum class Kind { Data, InRecord, Heap, Given };
  struct Item {
    Kind kind;
    uint16_t type;
    Bytes data;
    std::vector<CiffTestHeap> heaps;
    uint32_t first, second;
  };
  std::vector<Item> items_;
  int forcedCount_ = -1;
};

inline Bytes BuildCiffFile(const CiffTestHeap& root, bool bigEndian) {
  return BuildCiffFile(root.Writer(bigEndian));
}
