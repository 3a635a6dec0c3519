// The one walk over a CIFF container's heaps, for every reader of CIFF.
// A heap is a view and its sub-heaps are sub-views of it, so nothing the walk
// hands out can lie outside the file; byte order is the view's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "util/ByteSource.h"
#include "util/ByteView.h"

struct CiffRecord {
  uint16_t type = 0;
  int depth = 1;            // 1 for the root heap's records
  uint16_t parentType = 0;  // 0 for the root heap
  ByteView data;            // in-record types: the eight bytes after the type
  // A record the walk left in its source: where its data lies in the root
  // heap, and how long it is (data is then empty).
  uint64_t sourceOffset = 0;
  uint32_t sourceLength = 0;
};

// The file header: byte order from "II"/"MM", the root heap's offset.
struct CiffHeader {
  ByteView::Order order = ByteView::Order::Little;
  uint32_t headerLength = 0;
};

// False unless the bytes start like a CIFF file ("II"/"MM", "HEAPCCDR").
bool ReadCiffHeader(ByteView file, CiffHeader* header);

// What the reader asks of the walk. Damage is a table or a record that does
// not fit its heap, a heap too deep or too small, a record past the limit.
struct CiffWalkRules {
  int maxDepth;
  // Every record visited counts, so sub-heaps shared by many records cannot
  // multiply the work without end.
  size_t maxRecords;
  // True: damage throws ByteViewError. False: a record whose data does not
  // fit is left out, a heap whose table does not fit ends there, and the
  // walk stops at the record limit.
  bool throwOnDamage;
  // True: record data lies before the heap's closing offset word, so a
  // sub-heap is strictly smaller than its parent; false: anywhere in the heap.
  bool dataBeforeTableOffset;
  // True: a root heap whose table does not fit throws, whatever the damage
  // inside does.
  bool throwOnLostRoot = false;
};

// Every record of root (depth 1) and of its sub-heaps, depth first: a
// sub-heap's records follow its own record.
std::vector<CiffRecord> WalkCiffHeaps(ByteView root, const CiffWalkRules& rules);

// The same walk over a root heap read through a source (a file too large to
// hold whole): the table and every record's data are read into pieces, views
// into which the records hold, except the first root record of type leaveOut
// (storage bits ignored) with data, which stays in the source. Throws
// ByteViewError when the source cannot be read, and when the records would
// read more bytes than the heap holds (damage that points them all at the
// same bytes): the caller then reads the heap whole.
using CiffPieces = std::vector<std::vector<uint8_t>>;
std::vector<CiffRecord> WalkCiffHeaps(const ByteSource& root, ByteView::Order order,
                                      const CiffWalkRules& rules, uint16_t leaveOut,
                                      CiffPieces* pieces);
