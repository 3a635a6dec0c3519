// The metadata list through IDP_GetMetadata: twelve entries in one block,
// values owned by the caller.
#include <cstring>
#include <new>

#include "tests/core/OpenedCrw.h"

namespace {

using Metadata = OpenedCrwTest;

// Frees the list the way its owner must: every value, then the block.
void FreeList(IdpMetadataItem* list) {
  // Rational and text values are allocations of their own, while a short's value is the number
  // itself and an empty text's is 0. The links live in the block, so it is released after the
  // walk.
  for (IdpMetadataItem* item = list; item; item = item->next)
    if (item->value && item->type != kTiffShort)
      ::operator delete(reinterpret_cast<void*>(uintptr_t(item->value)));
  ::operator delete(list);
}

std::string Text(const IdpMetadataItem& item) {
  // An empty text has no allocation, hence the check for 0. Other texts are read up to their
  // terminating zero.
  return item.value ? std::string(reinterpret_cast<const char*>(uintptr_t(item.value)))
                    : std::string();
}

std::pair<uint32_t, uint32_t> Fraction(const IdpMetadataItem& item) {
  const uint32_t* v = reinterpret_cast<const uint32_t*>(uintptr_t(item.value));
  return {v[0], v[1]};
}

TEST_F(Metadata, ListsTheTwelveEntriesInOrder) {
  CrwSpec spec = SmallCrw();
  spec.owner = "Ada Lovelace";
  spec.firmware = "Firmware Version 1.10";
  // The expected date is this number of seconds read without any time zone shift.
  spec.time = 1041422400;  // the camera's clock read 2003-01-01 12:00:00
  spec.aperture = 8.0f;
  spec.flash = true;
  IdpImage* image = Open(spec);
  ASSERT_NE(image, nullptr);
  IdpMetadataItem* list = nullptr;
  ASSERT_EQ(korvid.GetMetadata(image, 0, &list), IDP_OK);
  ASSERT_NE(list, nullptr);

  const std::string date = "2003:01:01 12:00:00";
  // The counts of the texts include the terminating zero: "Canon" is 5 characters and counts 6,
  // the date 19 and counts 20. Rationals and shorts count 1, and their values are checked after
  // the loop.
  const struct {
    uint16_t tag, type;
    uint32_t count;
    std::string text;
  } expected[] = {
      {0x9004, kTiffAscii, 20, date},
      {0x000B, kTiffAscii, 22, "Firmware Version 1.10"},
      {0x0132, kTiffAscii, 20, date},
      {0x013B, kTiffAscii, 13, "Ada Lovelace"},
      {0x9202, kTiffRational, 1, ""},
      {0x9209, kTiffShort, 1, ""},
      {0x0110, kTiffAscii, 18, "Canon Test Camera"},
      {0x0128, kTiffShort, 1, ""},
      {0x011A, kTiffRational, 1, ""},
      {0x011B, kTiffRational, 1, ""},
      {0x010F, kTiffAscii, 6, "Canon"},
      {0x9003, kTiffAscii, 20, date},
  };
  const IdpMetadataItem* item = list;
  for (int i = 0; i < 12; ++i, item = item->next) {
    ASSERT_NE(item, nullptr) << "entry " << i;
    // The items must be linked through next and also lie side by side. The tests rely on the
    // second when they index list[4], and FreeList when it releases them with one delete.
    EXPECT_EQ(item, list + i) << "entry " << i << " lies in the one block";
    EXPECT_EQ(item->tag, expected[i].tag) << "entry " << i;
    EXPECT_EQ(item->type, expected[i].type) << "entry " << i;
    EXPECT_EQ(item->count, expected[i].count) << "entry " << i;
    if (item->type == kTiffAscii) {
      EXPECT_EQ(Text(*item), expected[i].text) << "entry " << i;
    }
  }
  // The shot's entries follow (their own test below).
  ASSERT_NE(item, nullptr);
  // The twelfth entry links straight on to the exposure time.
  EXPECT_EQ(item->tag, 0x829A);
  EXPECT_EQ(Fraction(list[4]), std::make_pair(6u, 1u)) << "f/8 is APEX 6";
  EXPECT_EQ(list[5].value, 1u);
  // Unit 2 is the inch in TIFF, so the two resolutions below read 180 dots per inch.
  EXPECT_EQ(list[7].value, 2u);
  EXPECT_EQ(Fraction(list[8]), std::make_pair(180u, 1u));
  EXPECT_EQ(Fraction(list[9]), std::make_pair(180u, 1u));
  FreeList(list);
}

TEST_F(Metadata, ApertureAndFlashFollowTheFile) {
  // ApertureValue in APEX units: f/2, f/4 and f/16 are Av 2, 4 and 8. The
  // stops between are checked against ExifTool by the C host's test.
  const struct {
    float aperture;
    bool flash;
    uint32_t n, d;
    uint32_t flashValue;
  } cases[] = {
      {2.0f, false, 2, 1, 0},
      {4.0f, true, 4, 1, 1},
      {16.0f, false, 8, 1, 0},
  };
  // The APEX value is 2 * log2(f-number), so f/16 gives 2 * 4 = 8, listed as 8/1. The flash
  // setting alternates between the cases to show that it is read from the file and is no constant.
  for (const auto& c : cases) {
    CrwSpec spec = SmallCrw();
    spec.aperture = c.aperture;
    spec.flash = c.flash;
    IdpImage* image = Open(spec);
    ASSERT_NE(image, nullptr);
    IdpMetadataItem* list = nullptr;
    ASSERT_EQ(korvid.GetMetadata(image, 0, &list), IDP_OK);
    EXPECT_EQ(Fraction(list[4]), std::make_pair(c.n, c.d)) << "f/" << c.aperture;
    EXPECT_EQ(list[5].value, c.flashValue) << "f/" << c.aperture;
    FreeList(list);
    Close(image);
  }
}

// The shot's entries after the twelve, in their order, read as the camera marks them.
TEST_F(Metadata, ShotEntriesFollowTheTwelve) {
  CrwSpec spec = SmallCrw();
  spec.exposureTime = 1.0f / 125;
  spec.aperture = 5.6f;
  spec.iso = 100;
  // The listed speed is the base speed times this percentage: 100 * 200 / 100 = 200.
  spec.autoIsoPercent = 200;
  // 7.1 * 32 is 227.2, so the nearest 32nd is 227/32, or 7.09375 mm.
  spec.focalLength = 7.1f;  // 227/32 mm as PowerShots record it
  spec.whiteBalanceMode = 3;
  IdpImage* image = Open(spec);
  IdpMetadataItem* list = nullptr;
  ASSERT_EQ(korvid.GetMetadata(image, 0, &list), IDP_OK);
  // For shorts n is the value itself and d is unused.
  const struct {
    uint16_t tag, type;
    uint32_t n, d;
  } expected[] = {
      {0x829A, kTiffRational, 1, 125}, {0x829D, kTiffRational, 56, 10},
      {0x8827, kTiffShort, 200, 0},    {0x920A, kTiffRational, 227, 32},
      {0x0112, kTiffShort, 1, 0},      {0xA403, kTiffShort, 1, 0},
  };
  const IdpMetadataItem* item = list;
  for (int i = 0; i < 12; ++i) item = item->next;
  for (const auto& e : expected) {
    ASSERT_NE(item, nullptr);
    // &e - expected is the index in the table, so the exposure time must be at list + 12 and the
    // white balance at list + 17.
    EXPECT_EQ(item, list + (&e - expected) + 12) << "in the one block";
    EXPECT_EQ(item->tag, e.tag);
    EXPECT_EQ(item->type, e.type);
    EXPECT_EQ(item->count, 1u);
    if (e.type == kTiffShort) {
      EXPECT_EQ(item->value, e.n) << "tag " << e.tag;
    } else {
      EXPECT_EQ(Fraction(*item), std::make_pair(e.n, e.d)) << "tag " << e.tag;
    }
    item = item->next;
  }
  // With all six shot entries present the list ends here, at 18 items.
  EXPECT_EQ(item, nullptr);
  FreeList(list);
}

TEST_F(Metadata, RotatedShotsReportTheirOrientation) {
  // -90 and 270 degrees are the same turn and must both give orientation 8.
  const struct {
    int degrees;
    uint32_t orientation;
  } cases[] = {{0, 1}, {90, 6}, {180, 3}, {270, 8}, {-90, 8}};
  for (const auto& c : cases) {
    CrwSpec spec = SmallCrw();
    spec.rotation = c.degrees;
    IdpImage* image = Open(spec);
    IdpMetadataItem* list = nullptr;
    ASSERT_EQ(korvid.GetMetadata(image, 0, &list), IDP_OK);
    const IdpMetadataItem* found = nullptr;
    // The entry is searched for by its tag, so the test does not depend on which other shot
    // entries come before it.
    for (const IdpMetadataItem* item = list; item; item = item->next)
      if (item->tag == 0x0112) found = item;
    ASSERT_NE(found, nullptr) << c.degrees;
    EXPECT_EQ(found->type, kTiffShort);
    EXPECT_EQ(found->value, c.orientation) << c.degrees;
    FreeList(list);
    Close(image);
  }
}

// A damaged record gives no entry for what it no longer holds, and no failure.
TEST_F(Metadata, RecordsCutShortLeaveTheirEntriesOut) {
  // Each cut pairs a record's tag with the size it is cut to, and left names the shot entries that
  // must remain. In the first case the shutter time, f-number and white balance go with the cut
  // part of 0x102A; in the last one just the focal length is lost.
  const struct {
    std::vector<std::pair<uint16_t, size_t>> cuts;
    std::vector<uint16_t> left;
  } cases[] = {
      {{{0x102A, 10}}, {0x8827, 0x920A, 0x0112}},
      {{{0x102A, 0}, {0x1810, 12}}, {0x8827, 0x920A}},  // the speed set, from the camera settings
      {{{0x5029, 2}, {0x102D, 20}}, {0x829A, 0x829D, 0x8827, 0x0112, 0xA403}},
  };
  for (const auto& c : cases) {
    CrwSpec spec = SmallCrw();
    spec.cutRecords = c.cuts;
    IdpImage* image = Open(spec);
    IdpMetadataItem* list = nullptr;
    ASSERT_EQ(korvid.GetMetadata(image, 0, &list), IDP_OK);
    std::vector<uint16_t> tags;
    const IdpMetadataItem* item = list;
    // The first twelve entries are counted past, as they are present even for a damaged file.
    // Comparing the whole vector then checks the order and that nothing extra was listed.
    for (int i = 0; item; ++i, item = item->next)
      if (i >= 12) tags.push_back(item->tag);
    EXPECT_EQ(tags, c.left);
    FreeList(list);
    Close(image);
  }
}

TEST_F(Metadata, EmptyTextsKeepTheirEntries) {
  CrwSpec spec = SmallCrw();
  spec.owner = "";
  IdpImage* image = Open(spec);
  IdpMetadataItem* list = nullptr;
  ASSERT_EQ(korvid.GetMetadata(image, 0, &list), IDP_OK);
  // 315 is 0x013B, the owner's tag. The empty entry keeps its place at index 3, so the later ones
  // do not move and the maker is still found at index 10.
  EXPECT_EQ(list[3].tag, 315);
  EXPECT_EQ(list[3].type, kTiffAscii);
  EXPECT_EQ(list[3].count, 0u);
  EXPECT_EQ(list[3].value, 0u);
  EXPECT_EQ(list[10].count, 6u);
  EXPECT_EQ(Text(list[10]), "Canon");
  FreeList(list);
}

TEST_F(Metadata, UnparsableFileListsEmptyEntries) {
  std::vector<uint8_t> bytes = GenerateCrw(SmallCrw());
  // A CIFF heap ends with the offset of its directory. 0x7F7F7F7F points far past the end of this
  // small file, so no record can be found, although the header at the front is intact.
  for (size_t i = bytes.size() - 4; i < bytes.size(); ++i) bytes[i] = 0x7F;
  IdpImage* image = Open(bytes);
  IdpMetadataItem* list = nullptr;
  ASSERT_EQ(korvid.GetMetadata(image, 0, &list), IDP_OK);
  // These are the text entries apart from the maker at index 10.
  for (int i : {0, 1, 2, 3, 6, 11}) {
    EXPECT_EQ(list[i].count, 0u) << "entry " << i;
    EXPECT_EQ(list[i].value, 0u) << "entry " << i;
  }
  // An unknown aperture is 0/1 rather than 0/0, so a caller can still divide.
  EXPECT_EQ(Fraction(list[4]), std::make_pair(0u, 1u));
  EXPECT_EQ(list[5].value, 0u);
  FreeList(list);
}

TEST_F(Metadata, FailuresLeaveTheListPointerAlone) {
  // Just the address of this item matters: after a failed call list must still point to it.
  IdpMetadataItem sentinel;
  IdpMetadataItem* list = &sentinel;
  IdpImage* good = Open(SmallCrw());
  EXPECT_EQ(korvid.GetMetadata(good, 1, &list), IDP_BAD_PAGE);
  EXPECT_EQ(list, &sentinel);

  // This is the little-endian TIFF mark. The leading "I" is enough for the file to be opened, so
  // the failure comes from GetMetadata.
  std::vector<uint8_t> notCiff = {'I', 'I', '*', 0};
  notCiff.resize(64, 0);
  IdpImage* bad = Open(notCiff);
  ASSERT_NE(bad, nullptr);
  EXPECT_EQ(korvid.GetMetadata(bad, 0, &list), IDP_FAILED);
  EXPECT_EQ(list, &sentinel);
}

}  // namespace
