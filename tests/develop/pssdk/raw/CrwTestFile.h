// A minimal CRW file around one raw record, for feeding dcraw and LibRaw:
// the raw data first in the root heap (where those readers expect it), and an
// image-properties heap with make and model, sensor size and decoder table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/crwgen/CiffWriter.h"
#include "develop/pssdk/raw/CameraTable.h"
#include "tools/crwgen/RawEncoder.h"

namespace crwtest {

using Bytes = std::vector<uint8_t>;

struct Record {
  uint16_t type;
  Bytes data;
};

inline CiffHeapWriter Heap(const std::vector<Record>& records) {
  CiffHeapWriter heap(ByteView::Order::Little);
  for (const Record& r : records) heap.AddData(r.type, r.data);
  return heap;
}

inline Bytes MakeModel(const char* model) {
  Bytes b;
  std::string text = std::string("Canon") + '\0' + model + '\0';
  b.assign(text.begin(), text.end());
  b.resize(64 + 32, 0);  // readers take 64 bytes for each string
  return b;
}

inline Bytes SensorInfo(const CameraModel& m) {
  CiffBytes b(ByteView::Order::Little);
  const uint32_t words[17] = {34,
                              m.rawWidth,
                              m.rawHeight,
                              1,
                              1,
                              m.crop.left,
                              m.crop.top,
                              m.crop.left + m.crop.width - 1,
                              m.crop.top + m.crop.height - 1,
                              0,
                              0,
                              0,
                              0,
                              0,
                              0,
                              0,
                              0};
  for (uint32_t w : words) b.u16(uint16_t(w));
  return b.bytes();
}

inline Bytes DecoderTable(uint32_t table, size_t streamOffset, size_t recordSize) {
  CiffBytes b(ByteView::Order::Little);
  for (uint32_t v : {table, 0u, uint32_t(streamOffset), uint32_t(recordSize - streamOffset)})
    b.u32(v);
  return b.bytes();
}

inline Bytes CrwFile(const CameraModel& m, const Bytes& rawRecord, uint32_t huffmanTable) {
  CiffHeapWriter props =
      Heap({{0x080a, MakeModel(m.ciffModels[0])},
            {0x1031, SensorInfo(m)},
            {0x1835, DecoderTable(huffmanTable, CompressedStreamOffset(m), rawRecord.size())}});
  CiffHeapWriter root = Heap({{0x2005, rawRecord}});
  root.AddHeap(0x300a, props);
  return BuildCiffFile(root);
}

}  // namespace crwtest
