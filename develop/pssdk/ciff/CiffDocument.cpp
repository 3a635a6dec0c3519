#include "develop/pssdk/ciff/CiffDocument.h"

#include "develop/pssdk/ciff/CiffTags.h"
#include "develop/pssdk/psCException.h"

namespace {

[[noreturn]] void Fail() { throw psCException(kPsBadCiff, __FILE__, __LINE__); }

// Damage inside the container costs the damaged record or sub-heap only: a
// broken metadata record, or a preview out of place, must not cost a picture
// whose raw data and sizes are sound. A root heap whose table is lost is no
// container. Data may not cover a heap's closing offset word.
constexpr CiffWalkRules kRules = {CiffDocument::kMaxDepth, CiffDocument::kMaxRecords, false, true,
                                  true};

}  // namespace

bool CiffDocument::LooksLikeCiff(ByteView head) {
  CiffHeader header;
  return ReadCiffHeader(head, &header);
}

CiffDocument CiffDocument::Parse(ByteView file) {
  CiffDocument doc;
  CiffHeader header;
  if (!ReadCiffHeader(file, &header)) Fail();
  doc.order_ = header.order;
  doc.headerLength_ = header.headerLength;
  ByteView view = file.withOrder(doc.order_);
  // The header itself is 14 bytes at least; the root heap needs its offset word.
  if (doc.headerLength_ < 14 || !view.has(doc.headerLength_, 4)) Fail();
  try {
    doc.records_ = WalkCiffHeaps(view.tail(doc.headerLength_), kRules);
  } catch (const ByteViewError&) {
    Fail();
  }
  return doc;
}

CiffDocument CiffDocument::Parse(const ByteSource& file, uint16_t leaveOut) {
  CiffDocument doc;
  uint8_t head[14];
  CiffHeader header;
  if (!file.Read(0, sizeof head, head) || !ReadCiffHeader(ByteView(head, sizeof head), &header))
    Fail();
  doc.order_ = header.order;
  doc.headerLength_ = header.headerLength;
  if (doc.headerLength_ < 14 || !file.has(doc.headerLength_, 4)) Fail();
  auto pieces = std::make_shared<CiffPieces>();
  try {
    const ByteSourceRange root(file, doc.headerLength_, file.size() - doc.headerLength_);
    doc.records_ = WalkCiffHeaps(root, doc.order_, kRules, leaveOut, pieces.get());
  } catch (const ByteViewError&) {
    Fail();
  }
  for (CiffRecord& rec : doc.records_)
    if (rec.sourceLength) rec.sourceOffset += doc.headerLength_;
  doc.pieces_ = std::move(pieces);
  return doc;
}

const CiffRecord* CiffDocument::Find(uint16_t id) const {
  for (const CiffRecord& rec : records_)
    if ((rec.type & ciff::kIdMask) == (id & ciff::kIdMask)) return &rec;
  return nullptr;
}
