// A parsed CIFF container: the header and every record of every heap, in
// depth-first order (a sub-heap's records follow its own record).
// Each record's data is a sub-view of the heap that holds it, so nothing can
// point outside the file. A file that is no CIFF container, or whose root
// heap's table is lost, throws psCException; damage inside leaves out what it
// touches (a record whose data does not fit, the rest of a heap whose table
// does not).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "develop/pssdk/ciff/CiffHeapWalk.h"
#include "util/ByteView.h"

class CiffDocument {
 public:
  static constexpr int kMaxDepth = 16;
  static constexpr size_t kMaxRecords = 100000;
  static constexpr uint32_t kHeaderLength = 26;

  // True when the bytes start like a CIFF file ("II"/"MM", "HEAPCCDR").
  static bool LooksLikeCiff(ByteView head);
  static CiffDocument Parse(ByteView file);
  // The same document read through a source, holding the bytes its records
  // need but for the first root record of type leaveOut, whose data stays in
  // the file (its sourceOffset counted from the file's start). Throws as
  // Parse does, and psCException when the file cannot be read or its records
  // would read it more than once over: Parse on its bytes then decides.
  static CiffDocument Parse(const ByteSource& file, uint16_t leaveOut);

  ByteView::Order order() const { return order_; }
  uint32_t headerLength() const { return headerLength_; }
  const std::vector<CiffRecord>& records() const { return records_; }
  // First record with that id in walk order, stored in the heap or in the
  // record alike (storage bits 14-15 ignored), or null.
  const CiffRecord* Find(uint16_t id) const;

 private:
  ByteView::Order order_ = ByteView::Order::Little;
  uint32_t headerLength_ = 0;
  std::vector<CiffRecord> records_;
  // What a document read through a source holds; shared by its copies.
  std::shared_ptr<const CiffPieces> pieces_;
};
