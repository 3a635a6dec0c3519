// The picture classes over generated CRW files: collection, the property
// records, and their failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "develop/pssdk/ciff/CanonExposure.h"
#include "develop/pssdk/ciff/CiffTags.h"
#include "tools/crwgen/CiffWriter.h"
#include "develop/pssdk/ciff/CrwProperties.h"
#include "develop/pssdk/psCException.h"
#include "develop/pssdk/psPictureArray.h"
#include "tests/common/CiffEntries.h"
#include "tests/develop/pssdk/PssdkFixtures.h"

namespace {

using Order = ByteView::Order;

// Runs the callable and gives the code of the psCException it throws, or 0 when it returns
// normally. An exception of another type passes through and fails the calling test.
template <typename F>
uint32_t CodeOf(F&& f) {
  try {
    f();
  } catch (const psCException& e) {
    return e.Code();
  }
  return 0;
}

TEST(SdkPicture, BothByteOrdersGiveTheSameProperties) {
  // Files with and without raw data both go through the comparison, and the loop variable is the
  // expected value of hasRaw() below.
  for (bool raw : {false, true}) {
    CrwSpec spec = SmallSpec();
    spec.withRaw = raw;
    spec.flash = true;
    std::vector<uint8_t> ii = GenerateCrw(spec);
    // Changed only after the first file is generated, so byte order is the one difference between
    // the two specs.
    spec.order = Order::Big;
    std::vector<uint8_t> mm = GenerateCrw(spec);
    EXPECT_EQ(ii[0], 'I');
    EXPECT_EQ(mm[0], 'M');
    CrwProperties a = ReadCrwProperties(ByteView(ii.data(), ii.size()));
    CrwProperties b = ReadCrwProperties(ByteView(mm.data(), mm.size()));
    EXPECT_EQ(a.make, b.make);
    EXPECT_EQ(a.model, b.model);
    EXPECT_EQ(a.owner, b.owner);
    EXPECT_EQ(a.firmware, b.firmware);
    EXPECT_EQ(a.time, b.time);
    EXPECT_EQ(a.zoneSeconds, b.zoneSeconds);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.aperture, b.aperture);
    EXPECT_EQ(a.exposureTime, b.exposureTime);
    EXPECT_EQ(a.isoSpeed, b.isoSpeed);
    EXPECT_EQ(a.flashFired, b.flashFired);
    EXPECT_EQ(a.flashGuideNumber, b.flashGuideNumber);
    // An array member would decay to a pointer under EXPECT_EQ and compare addresses, so the
    // contents are compared as bytes.
    EXPECT_EQ(std::memcmp(a.whiteBalance, b.whiteBalance, sizeof a.whiteBalance), 0);
    EXPECT_EQ(a.sensor.width, b.sensor.width);
    EXPECT_EQ(a.sensor.bottom, b.sensor.bottom);
    EXPECT_EQ(a.decoderTable, b.decoderTable);
    EXPECT_EQ(a.hasRaw(), raw);
    EXPECT_EQ(b.hasRaw(), raw);
    // Has to stop the test on a mismatch, because the memcmp below reads a.jpeg.size() bytes from
    // both sides.
    ASSERT_EQ(a.jpeg.size(), b.jpeg.size());
    EXPECT_EQ(std::memcmp(a.jpeg.data(), b.jpeg.data(), a.jpeg.size()), 0);
  }
}

TEST(SdkPicture, ReadsWhatTheGeneratorWrote) {
  CrwSpec spec = SmallSpec();
  spec.owner = "Ada Lovelace";
  spec.firmware = "Firmware Version 1.10";
  spec.time = 1000000000;
  spec.zoneSeconds = -5 * 3600;
  spec.iso = 200;
  spec.exposureTime = 1.0f / 60;
  CrwProperties p = [&] {
    // Static so the bytes behind the ByteView outlive the lambda and are still there while p is
    // examined below.
    static std::vector<uint8_t> file;
    file = GenerateCrw(spec);
    return ReadCrwProperties(ByteView(file.data(), file.size()));
  }();
  EXPECT_EQ(p.make, "Canon");
  EXPECT_EQ(p.model, "Canon Test Camera");
  EXPECT_EQ(p.owner, "Ada Lovelace");
  EXPECT_EQ(p.firmware, "Firmware Version 1.10");
  EXPECT_EQ(p.time, 1000000000u);
  EXPECT_TRUE(p.hasZone);
  EXPECT_EQ(p.zoneSeconds, -5 * 3600);
  EXPECT_EQ(p.width, 96u);
  EXPECT_EQ(p.height, 64u);
  EXPECT_EQ(p.isoSpeed, 200.0f);
  // 1/60 is about 0.01667, so anything from roughly 0.01657 to 0.01677 passes; this value, unlike
  // the ISO speed, need not come back exactly.
  EXPECT_NEAR(p.exposureTime, 1.0 / 60, 1e-4);
  EXPECT_EQ(p.xResolution, 180);
  EXPECT_EQ(p.yResolution, 180);
  EXPECT_FALSE(p.flashFired);
  // With no flash fired the value is 0, whatever guide number the spec carries.
  EXPECT_EQ(FlashValue(p), 0.0f);
  EXPECT_TRUE(p.hasRaw());
  EXPECT_TRUE(p.hasJpeg());
  EXPECT_TRUE(p.hasSensor);
}

TEST(SdkPicture, AsShotWhiteBalanceOfTheOlderPowerShots) {
  // 0x102C in both layouts; the levels are written as the cameras order them.
  const struct {
    const char* name;
    uint16_t first;
    // Byte offset of the first of the four levels within the record.
    size_t at;
    uint16_t stored[4];
    // The same four levels in the order the reader must return. The first row takes stored[1],
    // [0], [3], [2]; the second takes stored[2], [3], [1], [0]. Four different numbers make any
    // wrong permutation show.
    uint16_t rggb[4];
  } cases[] = {
      {"G2 layout", 100, 100, {1024, 2000, 1500, 1030}, {2000, 1024, 1030, 1500}},
      {"G1 layout", 600, 120, {1500, 1030, 2000, 1024}, {2000, 1024, 1030, 1500}},
  };
  for (const auto& c : cases) {
    for (ByteView::Order order : {ByteView::Order::Little, ByteView::Order::Big}) {
      CiffHeapWriter root(order);
      CiffBytes info = root.Bytes();
      // The first word fills two bytes, and zeros then pad up to c.at: 98 of them for the first
      // case, 118 for the second. With the four levels the records end at 108 and 128 bytes.
      info.u16(c.first);
      while (info.bytes().size() < c.at) info.u8(0);
      for (uint16_t v : c.stored) info.u16(v);
      root.AddData(ciff::kColourInfo2, info.bytes());
      std::vector<uint8_t> file = BuildCiffFile(root);
      CrwProperties p = ReadCrwProperties(ByteView(file.data(), file.size()));
      ASSERT_TRUE(p.hasWhiteBalance) << c.name;
      for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p.whiteBalance[i], c.rggb[i]) << c.name << " level " << i;
    }
  }
}

TEST(SdkPicture, AperturesComeBackAsMarkedFNumbers) {
  const float stops[] = {1.8f, 2.0f, 2.8f, 3.5f, 4.0f, 5.6f, 6.3f, 7.1f, 8.0f, 11.0f, 16.0f, 22.0f};
  for (float f : stops) {
    // The round trip must be exact: a marked f-number turned into its code and back has to be the
    // same float, not merely a close one.
    EXPECT_EQ(ciff::ApertureFromCode(ciff::ApertureToCode(f)), f) << "f/" << f;
  }
  // Raw codes as cameras write them: whole, one-third and two-third stops.
  const struct {
    // A full stop is 32 units here: 64 is f/2, 96 is f/2.8, 160 is f/5.6 and 192 is f/8. Thirds do
    // not divide 32 evenly, so 0x0C (12) and 0x14 (20) stand for one and two thirds.
    int16_t code;
    float f;
  } codes[] = {
      {96, 2.8f},  {160, 5.6f}, {160 + 0x14, 7.1f}, {128 + 0x0C, 4.5f},
      {192, 8.0f}, {64, 2.0f},  {150, 5.0f},
  };
  // The plain formula gives 2^(160/64), about 5.66, for code 160, yet 5.6 is expected. Code 150
  // lies between the usual thirds and still has to land on 5.0.
  for (const auto& c : codes) EXPECT_EQ(ciff::ApertureFromCode(c.code), c.f) << "code " << c.code;
}

TEST(SdkPicture, CollectsCrwFilesOfAFolderSortedByName) {
  ScratchFolder folder("collect");
  std::vector<uint8_t> crw = GenerateCrw(SmallSpec());
  // Written before a.crw so the sorted order differs from the order of creation. The three good
  // names also differ in the case of their extension, which must not matter.
  WriteBytes(folder.path() / "b.CRW", crw);
  WriteBytes(folder.path() / "a.crw", crw);
  WriteBytes(folder.path() / "c.Crw", crw);
  WriteBytes(folder.path() / "d.txt", crw);                                   // wrong name
  WriteBytes(folder.path() / "e.crw", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J'});  // not CIFF
  WriteBytes(folder.path() / "f.crw", {});
  // A directory with a matching name must not be counted as a picture.
  std::filesystem::create_directory(folder.path() / "g.crw");

  psHost host;
  psPictureArray pictures(host, folder.str().c_str(), 1);
  ASSERT_EQ(pictures.Count(), 3u);
  const char* names[] = {"a.crw", "b.CRW", "c.Crw"};
  for (uint32_t i = 0; i < 3; ++i)
    EXPECT_EQ(std::filesystem::path(pictures.At(i).Path()).filename().string(), names[i]);
  EXPECT_EQ(&pictures.First(), &pictures.At(0));
  EXPECT_EQ(CodeOf([&] { pictures.At(3); }), kPsInvalidIndex);
  // The largest index would slip past a bounds check that adds one to it, since the sum wraps to
  // 0.
  EXPECT_EQ(CodeOf([&] { pictures.At(0xFFFFFFFFu); }), kPsInvalidIndex);

  // Each view list checks its own index: this picture has a single view, so 1 is already out of
  // range.
  psFullViewFileArray& views = pictures.First().FullViewFiles();
  ASSERT_EQ(views.Count(), 1u);
  EXPECT_EQ(CodeOf([&] { views.At(1); }), kPsInvalidIndex);
}

// A folder whose picture file is known by name and whose bytes the caller
// holds: the same records as collecting the folder, without reading it.
TEST(SdkPicture, KnownFileFromHeldBytesGivesTheCollectedRecords) {
  ScratchFolder folder("held");
  CrwSpec spec = SmallSpec();
  spec.owner = "Held Owner";
  spec.aperture = 5.6f;
  const std::vector<uint8_t> crw = GenerateCrw(spec);
  WriteBytes(folder.path() / "Crw_9999.crw", crw);
  psHost host;
  psPictureArray collected(host, folder.str().c_str(), 1);
  // This form takes the file's name and its bytes. The folder still matters for the path, which
  // must equal the collected one.
  psPictureArray held(host, folder.str().c_str(), 1, "Crw_9999.crw", crw.data(), crw.size());
  ASSERT_EQ(collected.Count(), 1u);
  ASSERT_EQ(held.Count(), 1u);
  EXPECT_EQ(held.First().Path(), collected.First().Path());
  // Compares the whole record, including the bytes after the end of each text, so both ways of
  // building it must leave the same filler there.
  EXPECT_EQ(std::memcmp(&held.First().GetPictureProps(), &collected.First().GetPictureProps(),
                        sizeof(psPictureProps)),
            0);
  EXPECT_EQ(std::memcmp(&held.First().GetShotProps(), &collected.First().GetShotProps(),
                        sizeof(psShotProps)),
            0);
  EXPECT_EQ(std::memcmp(&held.First().FullViewFiles().At(0).GetFullViewProps(),
                        &collected.First().FullViewFiles().At(0).GetFullViewProps(),
                        sizeof(psFullViewProps)),
            0);

  // Nothing is read from the folder: the file need not be there.
  ScratchFolder empty("held-empty");
  psPictureArray unread(host, empty.str().c_str(), 1, "Crw_9999.crw", crw.data(), crw.size());
  ASSERT_EQ(unread.Count(), 1u);
  EXPECT_EQ(std::string(unread.First().GetPictureProps().owner), "Held Owner");

  // The start of a JPEG file, used below under a .crw name to show that the name alone is not
  // enough.
  const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F',
                                     'I',  'F',  0,    1,    1, 0,  0};
  const struct {
    // Name and content must both fit: an upper-case extension is accepted, while CRW bytes under
    // .thm and JPEG bytes under .crw are refused. Refusal gives an empty array, not an exception.
    const char* name;
    const std::vector<uint8_t>* bytes;
    uint32_t count;
  } cases[] = {{"Crw_9999.CRW", &crw, 1}, {"Crw_9999.thm", &crw, 0}, {"Crw_9999.crw", &jpeg, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(psPictureArray(host, empty.str().c_str(), 1, c.name, c.bytes->data(), c.bytes->size())
                  .Count(),
              c.count)
        << c.name;
}

TEST(SdkPicture, EmptyOrMissingFolderGivesNoPictures) {
  ScratchFolder folder("empty");
  psHost host;
  EXPECT_EQ(psPictureArray(host, folder.str().c_str(), 1).Count(), 0u);
  // A folder that does not exist is treated like an empty one and must not throw.
  EXPECT_EQ(psPictureArray(host, (folder.str() + "/missing").c_str(), 1).Count(), 0u);
  psPictureArray none(host, folder.str().c_str(), 1);
  // First() on an empty array fails with the same code as At() with an index out of range.
  EXPECT_EQ(CodeOf([&] { none.First(); }), kPsInvalidIndex);
}

TEST(SdkPicture, RecordsHoldThePropertiesAtTheirOffsets) {
  ScratchFolder folder("records");
  CrwSpec spec = SmallSpec();
  // Longer than the 35 characters the record has room for, so the copy must be cut and still end
  // in a zero.
  spec.model = "Canon Test Camera With A Name Longer Than The Field";
  spec.owner = "An owner name that is longer than thirty-one characters";
  spec.firmware = "Firmware Version 2.01";
  spec.time = 1041422400;
  spec.aperture = 7.1f;
  spec.flash = true;
  spec.flashGuideNumber = 12;
  WriteBytes(folder.path() / "x.crw", GenerateCrw(spec));
  psHost host;
  psPictureArray pictures(host, folder.str().c_str(), 1);
  ASSERT_EQ(pictures.Count(), 1u);
  psPicture& picture = pictures.First();

  const psFullViewProps& view = picture.FullViewFiles().At(0).GetFullViewProps();
  // The fields are read by byte offset rather than by member name, so a change to the struct's
  // layout fails here even when the members still hold the right values.
  const uint8_t* v = reinterpret_cast<const uint8_t*>(&view);
  // The text takes bytes 0 to 35 and the width starts at 36, which leaves 35 characters and the
  // closing zero.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(v)), spec.model.substr(0, 35));
  uint16_t w, h, xres, yres;
  // memcpy reads a field at whatever alignment its offset has, which a cast pointer could not
  // promise.
  std::memcpy(&w, v + 36, 2);
  std::memcpy(&h, v + 38, 2);
  std::memcpy(&xres, v + 44, 2);
  std::memcpy(&yres, v + 46, 2);
  EXPECT_EQ(w, 96);
  EXPECT_EQ(h, 64);
  EXPECT_EQ(xres, 180);
  EXPECT_EQ(yres, 180);
  EXPECT_EQ(view.flags & psFullViewProps::kRaw, psFullViewProps::kRaw);

  const psPictureProps& pp = picture.GetPictureProps();
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&pp);
  uint32_t time;
  std::memcpy(&time, p, 4);
  EXPECT_EQ(time, 1041422400u);
  // The owner field runs from byte 8 up to the firmware text at 40, so 32 bytes hold 31 characters
  // and a zero.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 8)), spec.owner.substr(0, 31));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 40)), "Firmware Version 2.01");

  const psShotProps& shot = picture.GetShotProps();
  float aperture, flash;
  std::memcpy(&aperture, reinterpret_cast<const uint8_t*>(&shot), 4);
  // With the flash fired, the float at offset 12 is the guide number from the spec.
  std::memcpy(&flash, reinterpret_cast<const uint8_t*>(&shot) + 12, 4);
  EXPECT_EQ(aperture, 7.1f);
  EXPECT_EQ(flash, 12.0f);
}

TEST(SdkPicture, WithoutRawTheRawFlagIsClear) {
  ScratchFolder folder("noraw");
  CrwSpec spec = SmallSpec();
  spec.withRaw = false;
  WriteBytes(folder.path() / "x.crw", GenerateCrw(spec));
  psPictureArray pictures(psHost(), folder.str().c_str(), 1);
  const psFullViewProps& view = pictures.First().FullViewFiles().At(0).GetFullViewProps();
  // Compares the whole flag byte, so a stray bit other than kRaw fails too. The cast hands
  // EXPECT_EQ a copy instead of a reference into the record.
  EXPECT_EQ(uint8_t(view.flags), psFullViewProps::kHasView);
  EXPECT_EQ(uint16_t(view.width), 96);
}

// The image-property heap's entry taken out of the root table: the picture's
// size and camera records go with it, the raw data and the JPEG stay.
TEST(SdkPicture, WithoutItsRecordsTheViewIsThePicture) {
  std::vector<uint8_t> crw = GenerateCrw(SmallSpec());
  const std::vector<Entry> entries = Entries(crw);
  const auto props = std::find_if(entries.begin(), entries.end(),
                                  [](const Entry& e) { return e.type == ciff::kImageProps; });
  // Stops the test before props is dereferenced below.
  ASSERT_NE(props, entries.end());
  const uint16_t count = Get16(crw, props->table);
  // Moves the entries behind the removed one down by 10 bytes, the size of one entry. With 4
  // entries and the second removed, bytes table+22 to table+42 go to table+12. The ranges overlap,
  // which std::copy allows because the target starts first.
  std::copy(crw.begin() + long(props->at + 10),
            crw.begin() + long(props->table + 2 + 10 * size_t(count)),
            crw.begin() + long(props->at));
  // The count is lowered last, since the copy above needs the old one. The final slot keeps its
  // bytes but is no longer counted, and no other offset in the file changes.
  Put16(crw, props->table, uint16_t(count - 1));
  ScratchFolder folder("records-lost");
  psPictureArray pictures(psHost(), folder.str().c_str(), 1, "Crw_9999.crw", crw.data(),
                          crw.size());
  ASSERT_EQ(pictures.Count(), 1u);
  const psFullViewProps& view = pictures.First().FullViewFiles().At(0).GetFullViewProps();
  // The generator's JPEG is a quarter of the picture per side; raw data of
  // no known camera is not offered for development.
  EXPECT_EQ(uint16_t(view.width), 24);
  // 64 / 4 = 16, as 96 / 4 = 24 for the width.
  EXPECT_EQ(uint16_t(view.height), 16);
  EXPECT_EQ(uint8_t(view.flags), psFullViewProps::kHasView);
}

TEST(SdkPicture, UnreadablePicturesThrowPropertiesUnavailable) {
  ScratchFolder folder("unreadable");
  std::vector<uint8_t> crw = GenerateCrw(SmallSpec());
  // Header intact, the root heap's table offset far past its end.
  for (size_t i = crw.size() - 4; i < crw.size(); ++i) crw[i] = 0x7F;
  WriteBytes(folder.path() / "x.crw", crw);
  psPictureArray pictures(psHost(), folder.str().c_str(), 1);
  // The damaged file is still collected; the damage only shows once its properties are asked for.
  ASSERT_EQ(pictures.Count(), 1u);
  psPicture& picture = pictures.First();
  EXPECT_EQ(CodeOf([&] { picture.GetShotProps(); }), kPsPropertiesUnavailable);
  // Asked after a first failure, to show that the error is reported again rather than leaving an
  // empty record behind.
  EXPECT_EQ(CodeOf([&] { picture.GetPictureProps(); }), kPsPropertiesUnavailable);
  EXPECT_EQ(CodeOf([&] { picture.FullViewFiles().At(0).GetFullViewProps(); }),
            kPsPropertiesUnavailable);
}

}  // namespace
