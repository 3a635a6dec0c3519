// A minimal CRW file around one raw record, for feeding dcraw and LibRaw:
// the raw data first in the root heap (where those readers expect it), and an
// image-properties heap with make and model, sensor size and decoder table.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "develop/pssdk/raw/CameraTable.h"
#include "develop/pssdk/raw/RawEncoder.h"

namespace crwtest {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xffff);
  Put16(b, v >> 16);
}

struct Record {
  uint16_t type;
  Bytes data;
};

// Data of each record, then the table: count, (type, length, offset) each,
// and the table's offset as the heap's last four bytes.
inline Bytes Heap(const std::vector<Record>& records) {
  Bytes heap;
  std::vector<uint32_t> offsets;
  for (const Record& r : records) {
    offsets.push_back(uint32_t(heap.size()));
    heap.insert(heap.end(), r.data.begin(), r.data.end());
    if (heap.size() & 1) heap.push_back(0);
  }
  uint32_t table = uint32_t(heap.size());
  Put16(heap, uint32_t(records.size()));
  for (size_t i = 0; i < records.size(); ++i) {
    Put16(heap, records[i].type);
    Put32(heap, uint32_t(records[i].data.size()));
    Put32(heap, offsets[i]);
  }
  Put32(heap, table);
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
  Bytes b;
  const uint32_t words[17] = {34, m.rawWidth, m.rawHeight, 1, 1, m.crop.left, m.crop.top,
                              m.crop.left + m.crop.width - 1, m.crop.top + m.crop.height - 1,
                              0, 0, 0, 0, 0, 0, 0, 0};
  for (uint32_t w : words) Put16(b, w);
  return b;
}

inline Bytes DecoderTable(uint32_t table, size_t streamOffset, size_t recordSize) {
  Bytes b;
  for (uint32_t v : {table, 0u, uint32_t(streamOffset), uint32_t(recordSize - streamOffset)})
    Put32(b, v);
  return b;
}

inline Bytes CrwFile(const CameraModel& m, const Bytes& rawRecord, uint32_t huffmanTable) {
  Bytes props = Heap({{0x080a, MakeModel(m.ciffModels[0])},
                      {0x1031, SensorInfo(m)},
                      {0x1835, DecoderTable(huffmanTable, CompressedStreamOffset(m),
                                            rawRecord.size())}});
  Bytes root = Heap({{0x2005, rawRecord}, {0x300a, props}});
  Bytes file = {'I', 'I'};
  Put32(file, 26);
  const char* sig = "HEAPCCDR";
  file.insert(file.end(), sig, sig + 8);
  Put32(file, 0x00010002);
  file.resize(26, 0);
  file.insert(file.end(), root.begin(), root.end());
  return file;
}

}  // namespace crwtest
