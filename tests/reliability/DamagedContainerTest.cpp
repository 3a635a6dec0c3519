// Damaged CRW containers through the shipped plug-in: what each kind of
// damage answers at staging and on both roads. A damaged record or sub-heap
// costs only what it held; a file is refused only when nothing of its
// picture can be read.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "tests/common/KorvidModule.h"
#include "tests/reliability/CheckedDecode.h"
#include "tests/common/CiffEntries.h"
#include "tests/reliability/KorvidWorkspace.h"
#include "tools/crwgen/CrwGenerator.h"
#include "tools/crwhost/HostFile.h"
#include "tools/crwhost/MetadataList.h"

namespace {

// An unknown camera's small file: raw data laid out from its sensor record,
// the embedded JPEG a quarter of its size per side.
Bytes SmallFile() {
  CrwSpec spec;
  spec.model = "Canon Test Camera";
  spec.width = 64;
  spec.height = 48;
  return GenerateCrw(spec);
}

const Entry* Find(const std::vector<Entry>& entries, uint16_t id) {
  for (const Entry& e : entries)
    if ((e.type & 0x3FFF) == id) return &e;
  return nullptr;
}

// The record's data moved out of its heap.
void MoveOut(Bytes& b, uint16_t id) {
  const std::vector<Entry> entries = Entries(b);
  const Entry* e = Find(entries, id);
  ASSERT_NE(e, nullptr) << std::hex << id;
  Put32(b, e->at + 6, 0xFFFFFF00u);
}

// The sub-heap's table offset, its last four bytes, past its end.
void LoseTable(Bytes& b, uint16_t heap) {
  const std::vector<Entry> entries = Entries(b);
  const Entry* e = Find(entries, heap);
  ASSERT_NE(e, nullptr) << std::hex << heap;
  Put32(b, e->heapStart + e->offset + e->length - 4, 0xFFFFFF00u);
}

// The record's entry taken out of its table.
void Delete(Bytes& b, uint16_t id) {
  const std::vector<Entry> entries = Entries(b);
  const Entry* e = Find(entries, id);
  ASSERT_NE(e, nullptr) << std::hex << id;
  const uint16_t count = Get16(b, e->table);
  const size_t end = e->table + 2 + 10 * size_t(count);
  std::copy(b.begin() + long(e->at + 10), b.begin() + long(end), b.begin() + long(e->at));
  Put16(b, e->table, uint16_t(count - 1));
}

}  // namespace

TEST(DamagedContainer, EachDamageCostsWhatItHeld) {
  UsePlugInFolderBesideThePlugIn();
  KorvidModule korvid;
  ASSERT_TRUE(korvid.Loaded());
  ASSERT_EQ(IDP_OK, korvid.InitHost("Korvid Reliability", "Containers"));
  const struct {
    const char* name;
    std::function<void(Bytes&)> damage;
    int32_t info, full, half;  // full: the size staging reports; half: half of it
    uint32_t width = 64, height = 48;
  } cases[] = {
      {"sound", [](Bytes&) {}, IDP_OK, IDP_OK, IDP_OK},
      // A metadata record lost: the picture is whole.
      {"owner out of its heap", [](Bytes& b) { MoveOut(b, 0x0810); }, IDP_OK, IDP_OK, IDP_OK},
      {"shot record out of its heap", [](Bytes& b) { MoveOut(b, 0x102A); }, IDP_OK, IDP_OK, IDP_OK},
      {"shooting record's table lost", [](Bytes& b) { LoseTable(b, 0x3002); }, IDP_OK, IDP_OK,
       IDP_OK},
      // The preview lost: both sizes are developed.
      {"JPEG out of its heap", [](Bytes& b) { MoveOut(b, 0x2007); }, IDP_OK, IDP_OK, IDP_OK},
      // The raw data lost: the size is recorded, and the embedded JPEG is
      // shown at it on both roads.
      {"raw data out of its heap", [](Bytes& b) { MoveOut(b, 0x2005); }, IDP_OK, IDP_OK, IDP_OK},
      // The picture's records lost with their heap: no size, no camera for
      // the raw data. The embedded JPEG is the picture, at its own size.
      {"image properties deleted", [](Bytes& b) { Delete(b, 0x300A); }, IDP_OK, IDP_OK, IDP_OK, 16,
       12},
      // Nothing of the container can be read.
      {"root table lost", [](Bytes& b) { Put32(b, b.size() - 4, 0x7FFFFFF0u); }, IDP_FAILED, 0, 0},
      {"cut short", [](Bytes& b) { b.resize(b.size() / 2); }, IDP_FAILED, 0, 0},
  };
  for (const auto& c : cases) {
    Bytes bytes = SmallFile();
    c.damage(bytes);
    if (::testing::Test::HasFatalFailure()) return;
    HostFile file;
    file.SetBytes(bytes);
    IdpOpenInfo open = file.OpenInfo("IMG_0001.CRW");
    IdpImage* image = nullptr;
    ASSERT_EQ(IDP_OK, korvid.OpenImage(&open, &image)) << c.name;
    IdpImageInfo info = {};
    EXPECT_EQ(c.info, korvid.GetImageInfo(image, &info)) << c.name;
    // The metadata lists what could be read in every case.
    IdpMetadataItem* list = nullptr;
    EXPECT_EQ(IDP_OK, korvid.GetMetadata(image, 0, &list)) << c.name;
    if (list) FreeMetadataList(list);
    if (c.info == IDP_OK) {
      EXPECT_EQ(c.width, info.width) << c.name;
      EXPECT_EQ(c.height, info.height) << c.name;
      EXPECT_EQ(c.full, Decode(korvid, image, c.width, c.height)) << c.name;
      EXPECT_EQ(c.half, Decode(korvid, image, c.width / 2, c.height / 2)) << c.name;
    }
    korvid.CloseImage(image);
    EXPECT_EQ(0, CountWorkspaces()) << c.name;
  }
}
