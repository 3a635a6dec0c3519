// A tiny CIFF writer for extractor fixtures: heaps of records in either byte
// order, with the damaged forms (raw offsets, forced counts) a test needs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
    items_.push_back({Kind::Raw, type, {}, {}, first, second});
    return *this;
  }
  CiffTestHeap& SubHeap(uint16_t type, const CiffTestHeap& heap) {
    items_.push_back({Kind::Heap, type, {}, {heap}, 0, 0});
    return *this;
  }
  // A record with the given length and offset, whatever lies there.
  CiffTestHeap& Raw(uint16_t type, uint32_t length, uint32_t offset) {
    items_.push_back({Kind::Raw, type, {}, {}, length, offset});
    return *this;
  }
  // Stored as the record count instead of the real one.
  CiffTestHeap& ForceCount(uint16_t count) {
    forcedCount_ = int(count);
    return *this;
  }

  Bytes Build(bool bigEndian) const {
    Bytes heap;
    std::vector<std::pair<uint32_t, uint32_t>> places;
    for (const Item& item : items_) {
      Bytes data = item.kind == Kind::Heap ? item.heaps[0].Build(bigEndian) : item.data;
      if (item.kind == Kind::Raw) {
        places.push_back({item.first, item.second});
        continue;
      }
      places.push_back({uint32_t(data.size()), uint32_t(heap.size())});
      heap.insert(heap.end(), data.begin(), data.end());
    }
    uint32_t tableOffset = uint32_t(heap.size());
    Put16(heap, forcedCount_ >= 0 ? uint16_t(forcedCount_) : uint16_t(items_.size()), bigEndian);
    for (size_t i = 0; i < items_.size(); ++i) {
      Put16(heap, items_[i].type, bigEndian);
      Put32(heap, places[i].first, bigEndian);
      Put32(heap, places[i].second, bigEndian);
    }
    Put32(heap, tableOffset, bigEndian);
    return heap;
  }

  static void Put16(Bytes& out, uint16_t v, bool big) {
    if (big) out.insert(out.end(), {uint8_t(v >> 8), uint8_t(v)});
    else out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)});
  }
  static void Put32(Bytes& out, uint32_t v, bool big) {
    if (big) {
      Put16(out, uint16_t(v >> 16), true);
      Put16(out, uint16_t(v), true);
    } else {
      Put16(out, uint16_t(v), false);
      Put16(out, uint16_t(v >> 16), false);
    }
  }

 private:
  enum class Kind { Data, Heap, Raw };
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

// Header: byte order, header length 26, "HEAPCCDR", version, reserved bytes.
inline Bytes BuildCiffFile(const CiffTestHeap& root, bool bigEndian) {
  Bytes file = {uint8_t(bigEndian ? 'M' : 'I'), uint8_t(bigEndian ? 'M' : 'I')};
  CiffTestHeap::Put32(file, 26, bigEndian);
  for (char c : std::string("HEAPCCDR")) file.push_back(uint8_t(c));
  CiffTestHeap::Put32(file, 0x00010002, bigEndian);
  file.resize(26, 0);
  Bytes heap = root.Build(bigEndian);
  file.insert(file.end(), heap.begin(), heap.end());
  return file;
}
