// The CIFF reader over hand-built containers: nesting, storage kinds, input
// that is no container (psCException), and damage inside one, which costs
// only what it touches.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "develop/pssdk/ciff/CiffDocument.h"
#include "develop/pssdk/ciff/CiffTags.h"
#include "tools/crwgen/CiffWriter.h"
#include "develop/pssdk/psCException.h"

namespace {

using Order = ByteView::Order;
using Bytes = std::vector<uint8_t>;

// The view only points into the vector, so the vector must outlive both the view and the document
// parsed from it.
ByteView View(const Bytes& b) { return ByteView(b.data(), b.size()); }

// Root heap: two in-record entries, the owner text, and 0x300A > 0x300B > 0x2804
// with the JPEG marker bytes at the bottom.
Bytes NestedFile(Order order) {
  // Built from the inside out: each heap is filled before it is added to its parent.
  CiffHeapWriter inner(order);
  inner.AddData(ciff::kJpeg, {0xFF, 0xD8, 0xFF, 0xD9});
  CiffHeapWriter exif(order);
  // Two texts one after the other in a single record, the make and then the model.
  exif.AddData(ciff::kMakeModel, exif.Bytes().text("Canon").text("Canon PowerShot G2").bytes());
  exif.AddHeap(ciff::kImageDescription, inner);
  CiffHeapWriter props(order);
  props.AddHeap(ciff::kExifInformation, exif);
  CiffHeapWriter root(order);
  root.AddInRecord(ciff::kFileNumber, root.Bytes().u32(1234567).bytes());
  root.AddInRecord(ciff::kTargetImageType, root.Bytes().u16(1).bytes());
  root.AddData(ciff::kOwner, root.Bytes().text("Owner").bytes());
  root.AddHeap(ciff::kImageProps, props);
  return BuildCiffFile(root);
}

TEST(CiffDocument, WalksNestedHeapsDepthFirstInBothOrders) {
  for (Order order : {Order::Little, Order::Big}) {
    Bytes file = NestedFile(order);
    CiffDocument doc = CiffDocument::Parse(View(file));
    EXPECT_EQ(doc.order(), order);
    // 2 bytes of byte order, 4 of header length, 8 of signature and 12 more make 26.
    EXPECT_EQ(doc.headerLength(), 26u);
    struct Expect {
      uint16_t type;
      int depth;
      uint16_t parent;
    };
    // A heap's own record comes before its contents, and direct children of the root have parent
    // 0. In-record entries keep kInRecordBit in their type.
    const Expect walk[] = {
        {ciff::kFileNumber | ciff::kInRecordBit, 1, 0},
        {ciff::kTargetImageType | ciff::kInRecordBit, 1, 0},
        {ciff::kOwner, 1, 0},
        {ciff::kImageProps, 1, 0},
        {ciff::kExifInformation, 2, ciff::kImageProps},
        {ciff::kMakeModel, 3, ciff::kExifInformation},
        {ciff::kImageDescription, 3, ciff::kExifInformation},
        {ciff::kJpeg, 4, ciff::kImageDescription},
    };
    ASSERT_EQ(doc.records().size(), std::size(walk));
    for (size_t i = 0; i < std::size(walk); ++i) {
      EXPECT_EQ(doc.records()[i].type, walk[i].type) << "record " << i;
      EXPECT_EQ(doc.records()[i].depth, walk[i].depth) << "record " << i;
      EXPECT_EQ(doc.records()[i].parentType, walk[i].parent) << "record " << i;
    }
    // Find() takes the tag without kInRecordBit, although the stored type carries it.
    const CiffRecord* number = doc.Find(ciff::kFileNumber);
    ASSERT_NE(number, nullptr);
    // An in-record entry always offers its full 8 bytes, the 10 of the entry less the 2 of the
    // type, though only 4 were written here.
    EXPECT_EQ(number->data.size(), 8u);
    EXPECT_EQ(number->data.u32(0), 1234567u);
    const CiffRecord* jpeg = doc.Find(ciff::kJpeg);
    ASSERT_NE(jpeg, nullptr);
    ASSERT_EQ(jpeg->data.size(), 4u);
    EXPECT_EQ(jpeg->data.u8(1), 0xD8);
  }
}

TEST(CiffDocument, TellsCiffFromOtherFiles) {
  // 14 bytes are enough to decide: byte order, header length and signature. The header length of
  // 26 may point past them, as this check does not need the heap.
  const struct {
    const char* name;
    Bytes head;
    bool ciff;
  } cases[] = {
      {"II", Bytes{'I', 'I', 26, 0, 0, 0, 'H', 'E', 'A', 'P', 'C', 'C', 'D', 'R'}, true},
      {"MM", Bytes{'M', 'M', 0, 0, 0, 26, 'H', 'E', 'A', 'P', 'C', 'C', 'D', 'R'}, true},
      {"IM", Bytes{'I', 'M', 26, 0, 0, 0, 'H', 'E', 'A', 'P', 'C', 'C', 'D', 'R'}, false},
      {"JPEG", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0}, false},
      {"HEAPJPGM", Bytes{'I', 'I', 26, 0, 0, 0, 'H', 'E', 'A', 'P', 'J', 'P', 'G', 'M'}, false},
      {"short", Bytes{'I', 'I', 26, 0, 0, 0, 'H', 'E', 'A', 'P'}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CiffDocument::LooksLikeCiff(View(c.head)), c.ciff) << c.name;
}

// Little-endian byte patching of a hand-built file.
void Put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
// Lowest byte first: 0x7FFFFFF0 becomes F0 FF FF 7F.
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// A root heap of one record of the given type whose data is `payload`.
Bytes OneRecordFile(uint16_t type, const Bytes& payload) {
  CiffHeapWriter root(Order::Little);
  root.AddData(type, payload);
  return BuildCiffFile(root);
}

// Offset of record 0 in a root heap built by OneRecordFile.
size_t FirstRecordAt(const Bytes& file) {
  // The last four bytes of the file hold the table's offset, counted from the start of the heap at
  // byte 26. The 2 skips the record count: with a table offset of 4, record 0 is at 26 + 4 + 2 =
  // 32.
  uint32_t table = uint32_t(file[file.size() - 4]) | uint32_t(file[file.size() - 3]) << 8 |
                   uint32_t(file[file.size() - 2]) << 16 | uint32_t(file[file.size() - 1]) << 24;
  return 26 + table + 2;
}

// A chain of sub-heaps `levels` deep below the root.
Bytes Nested(int levels) {
  CiffHeapWriter heap(Order::Little);
  heap.AddData(ciff::kOwner, heap.Bytes().text("bottom").bytes());
  // Each turn wraps the heap so far in one more, so the owner record ends up at depth levels + 1.
  for (int i = 0; i < levels; ++i) {
    CiffHeapWriter outer(Order::Little);
    outer.AddHeap(ciff::kImageProps, heap);
    heap = outer;
  }
  return BuildCiffFile(heap);
}

TEST(CiffDocument, NoContainerThrowsBadCiff) {
  const Bytes good = OneRecordFile(ciff::kOwner, {'a', 'b', 0, 0});
  const struct {
    const char* name;
    // Each case makes its own damaged copy, so `good` stays intact for the next one.
    std::function<Bytes()> make;
  } cases[] = {
      {"empty", [] { return Bytes(); }},
      {"one byte", [] { return Bytes{'I'}; }},
      {"header cut", [&] { return Bytes(good.begin(), good.begin() + 20); }},
      {"wrong signature",
       [&] {
         Bytes b = good;
         // Byte 10 lies inside the signature, which fills bytes 6 to 13.
         b[10] = 'X';
         return b;
       }},
      {"wrong byte order",
       [&] {
         Bytes b = good;
         b[1] = 'M';
         return b;
       }},
      {"header length past end",
       [&] {
         Bytes b = good;
         // A header as long as the file leaves no room for a heap.
         Put32(b, 2, uint32_t(b.size()));
         return b;
       }},
      {"header length huge",
       [&] {
         Bytes b = good;
         // Close enough to the 32-bit limit that adding a small size to it would wrap round.
         Put32(b, 2, 0xFFFFFFF0u);
         return b;
       }},
      {"header length too small",
       [&] {
         Bytes b = good;
         Put32(b, 2, 4);
         return b;
       }},
      // The root heap's table lost: nothing of the container can be read.
      {"table offset past end",
       [&] {
         Bytes b = good;
         Put32(b, b.size() - 4, 0x7FFFFFF0u);
         return b;
       }},
      {"table offset in closing word",
       [&] {
         Bytes b = good;
         // One byte before the closing word, so the two-byte record count would reach into it.
         Put32(b, b.size() - 4, uint32_t(b.size() - 26 - 4 - 1));
         return b;
       }},
  };
  for (const auto& c : cases) {
    Bytes file = c.make();
    // A parse that succeeds is recorded as a failure without ending the loop, so the remaining
    // cases still run.
    try {
      CiffDocument::Parse(View(file));
      ADD_FAILURE() << c.name << ": parsed";
    } catch (const psCException& e) {
      EXPECT_EQ(e.Code(), kPsBadCiff) << c.name;
    }
  }
}

// The owner record, then a firmware record the cases damage.
Bytes TwoRecordFile() {
  CiffHeapWriter root(Order::Little);
  root.AddData(ciff::kOwner, {'a', 'b', 0, 0});
  root.AddData(ciff::kFirmware, {'v', '1', 0, 0});
  return BuildCiffFile(root);
}

TEST(CiffDocument, DamageInsideLeavesOutWhatItTouches) {
  const Bytes good = TwoRecordFile();
  // An entry is 10 bytes: type at 0, data length at 2, data offset at 6. The cases below patch the
  // second entry at these places.
  const size_t owner = FirstRecordAt(good), second = owner + 10;
  // Size of the heap without its closing word, which is the limit that record data must stay
  // within.
  const size_t heapBody = good.size() - 26 - 4;
  const struct {
    const char* name;
    std::function<Bytes()> make;
    bool ownerKept;
    bool firmwareKept;
  } cases[] = {
      // The records that fit before the table runs out.
      {"count past end",
       [&] {
         Bytes b = good;
         // The count sits just before the first entry. Both real records come before the point
         // where 500 entries run out of room, so both are kept.
         Put16(b, owner - 2, 500);
         return b;
       },
       true, true},
      {"data offset past end",
       [&] {
         Bytes b = good;
         Put32(b, second + 6, uint32_t(heapBody));
         return b;
       },
       true, false},
      {"data length past end",
       [&] {
         Bytes b = good;
         Put32(b, second + 2, uint32_t(heapBody + 1));
         return b;
       },
       true, false},
      {"offset plus length wraps",
       [&] {
         Bytes b = good;
         // 0xFFFFFFFF + 2 is 1 in 32 bits, so a check of the plain sum would accept this record.
         Put32(b, second + 2, 0xFFFFFFFFu);
         Put32(b, second + 6, 2);
         return b;
       },
       true, false},
      {"data over the closing word",
       [&] {
         Bytes b = good;
         // Starts at 4 and ends at heapBody + 4, the very end of the heap. It stays inside the
         // file and is refused only because it covers the closing word.
         Put32(b, second + 2, uint32_t(heapBody));
         Put32(b, second + 6, 4);
         return b;
       },
       true, false},
      {"heap pointing at itself",
       [&] {
         Bytes b = good;
         // The entry becomes a sub-heap that spans the root's whole body, its own table included.
         // Following it must come to an end and leave the owner record readable.
         Put16(b, second, ciff::kImageProps);
         Put32(b, second + 2, uint32_t(heapBody));
         Put32(b, second + 6, 0);
         return b;
       },
       true, false},
      {"sub-heap too small",
       [&] {
         Bytes b = good;
         Put16(b, second, ciff::kExifInformation);
         // Two bytes cannot hold even the four-byte table offset that closes a heap.
         Put32(b, second + 2, 2);
         return b;
       },
       true, false},
  };
  for (const auto& c : cases) {
    Bytes file = c.make();
    CiffDocument doc = CiffDocument::Parse(View(file));
    EXPECT_EQ(doc.Find(ciff::kOwner) != nullptr, c.ownerKept) << c.name;
    EXPECT_EQ(doc.Find(ciff::kFirmware) != nullptr, c.firmwareKept) << c.name;
    // The depth limit must hold for damaged files too, above all for the heap that contains
    // itself.
    for (const CiffRecord& r : doc.records()) EXPECT_LE(r.depth, CiffDocument::kMaxDepth) << c.name;
  }
}

TEST(CiffDocument, NestingTooDeepLeavesOutTheDeepestHeap) {
  Bytes file = Nested(CiffDocument::kMaxDepth);
  CiffDocument doc = CiffDocument::Parse(View(file));
  EXPECT_EQ(doc.Find(ciff::kOwner), nullptr);
  // One heap entry for each depth from 1 to kMaxDepth. The last entry is still listed, but its
  // contents would be one level too deep and are left out.
  EXPECT_EQ(doc.records().size(), size_t(CiffDocument::kMaxDepth));
}

TEST(CiffDocument, DeepestAllowedNestingParses) {
  // One level less than the test above puts the owner record exactly at the limit.
  Bytes file = Nested(CiffDocument::kMaxDepth - 1);
  CiffDocument doc = CiffDocument::Parse(View(file));
  const CiffRecord* owner = doc.Find(ciff::kOwner);
  ASSERT_NE(owner, nullptr);
  EXPECT_EQ(owner->depth, CiffDocument::kMaxDepth);
}

TEST(CiffDocument, EmptyAndNegativeCountsMeanAnEmptyHeap) {
  // The count is taken as signed: 0x8000 is -32768 and 0xFFFF is -1, and both must mean no records
  // rather than tens of thousands.
  for (uint16_t count : {uint16_t(0), uint16_t(0x8000), uint16_t(0xFFFF)}) {
    Bytes file = OneRecordFile(ciff::kOwner, {'a', 0});
    Put16(file, FirstRecordAt(file) - 2, count);
    CiffDocument doc = CiffDocument::Parse(View(file));
    EXPECT_TRUE(doc.records().empty()) << "count " << count;
  }
}

// A heap holding one copy of `sub` and `fan` records that all name it.
Bytes FanHeap(const Bytes& sub, int fan) {
  // Lays out `sub` at offset 0, then the count, the entries and the closing word. Since the table
  // follows `sub` directly, its offset equals the size of `sub`.
  CiffBytes heap(Order::Little);
  heap.raw(sub);
  uint32_t table = uint32_t(sub.size());
  heap.u16(uint16_t(fan));
  for (int i = 0; i < fan; ++i) heap.u16(ciff::kImageProps).u32(uint32_t(sub.size())).u32(0);
  heap.u32(table);
  return heap.bytes();
}

TEST(CiffDocument, SharedSubHeapsCannotMultiplyTheWork) {
  CiffHeapWriter leaf(Order::Little);
  leaf.AddData(ciff::kOwner, leaf.Bytes().text("x").bytes());
  // The bare heap, without a file header, as FanHeap needs it. Each FanHeap level adds only 2 +
  // 200 * 10 + 4 = 2006 bytes, while three levels lead to 8,040,200 heap entries to visit.
  Bytes heap = leaf.Build();
  // 200 + 200^2 + 200^3 visits without a bound on the records walked.
  for (int level = 0; level < 3; ++level) heap = FanHeap(heap, 200);
  CiffBytes file(Order::Little);
  // The header is written by hand because the heap is already plain bytes, while BuildCiffFile
  // takes a writer.
  file.u8('I').u8('I').u32(26);
  for (const char* p = "HEAPCCDR"; *p; ++p) file.u8(uint8_t(*p));
  file.u32(0x00010002).u32(0).u32(0).raw(heap);
  // The walk stops at the limit.
  CiffDocument doc = CiffDocument::Parse(View(file.bytes()));
  // Reaching the limit is no error: the document keeps exactly the records walked so far.
  EXPECT_EQ(doc.records().size(), CiffDocument::kMaxRecords);
}

}  // namespace
