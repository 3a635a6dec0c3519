// The CIFF parser and the property reader on any bytes: either a
// psCException, or records and properties that point only inside the file.
#include <cstring>

#include "develop/pssdk/RawDevelopment.h"
#include "develop/pssdk/ciff/CiffDocument.h"
#include "develop/pssdk/ciff/CrwProperties.h"
#include "develop/pssdk/psCException.h"
#include "develop/pssdk/raw/CameraTable.h"
#include "fuzz/FuzzTarget.h"

namespace {

// Empty parts pass whatever their pointer. For the others the start is compared first, so that the
// offset below cannot be negative and wrap when cast to size_t.
void CheckInside(ByteView part, ByteView file) {
  if (part.empty()) return;
  FUZZ_CHECK(part.data() >= file.data());
  FUZZ_CHECK(file.has(size_t(part.data() - file.data()), part.size()));
}

}  // namespace

int FuzzCiffProperties(const uint8_t* data, size_t size) {
  ByteView file(data, size);
  bool looks = CiffDocument::LooksLikeCiff(file);
  try {
    CiffDocument doc = CiffDocument::Parse(file);
    // Holds one way only: what parses must also look like CIFF, while a file that looks like it
    // may still be refused.
    FUZZ_CHECK(looks);
    FUZZ_CHECK(doc.records().size() <= CiffDocument::kMaxRecords);
    for (const CiffRecord& r : doc.records()) {
      FUZZ_CHECK(r.depth >= 1 && r.depth <= CiffDocument::kMaxDepth);
      CheckInside(r.data, file);
    }
    // Looks the first record up by the low 14 bits of its type; some record must be found, not
    // necessarily that one.
    if (!doc.records().empty()) FUZZ_CHECK(doc.Find(doc.records().front().type & 0x3fff));
  } catch (const psCException&) {
  }
  // A separate try, so the property reader also runs on input the parser has just refused.
  try {
    CrwProperties p = ReadCrwProperties(file);
    CheckInside(p.raw, file);
    CheckInside(p.jpeg, file);
    FUZZ_CHECK(p.make.size() <= size && p.model.size() <= size && p.owner.size() <= size);
    (void)FlashValue(p);
    uint32_t width = 0, height = 0;
    FullViewSize(p, &width, &height);
    FUZZ_CHECK(width <= 0xFFFF && height <= 0xFFFF);
    CameraModel model;
    (void)CameraModelFor(p, &model);
  } catch (const psCException&) {
  }
  return 0;
}

KORVID_FUZZ_REGISTER(ciff_properties, FuzzCiffProperties)
