/*
 * Checks that what a plug-in object writes to the registry cache can be read back by a fresh
 * object without loading the DLL. The usual path is Load, WriteInfoCache under the plug-in's path,
 * then ReadInfoCache on a second object made for the same file. Some tests fetch the raw value in
 * between, change or shorten its bytes and store it again, to see which damage turns a hit (1)
 * into a miss (0). The order number is followed separately, since it can survive a miss.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/common/MakePlugIn.h"
#include "PlugInTestSupport.h"
#include "pluginmgr/AM_PlugIn.h"
#include "pluginmgr/CX_PlugIn.h"
#include "pluginmgr/DC_PlugIn.h"
#include "pluginmgr/ID_PlugIn.h"
#include "pluginmgr/IE_PlugIn.h"
#include "pluginmgr/InfoRecord.h"
#include "pluginmgr/PX_PlugIn.h"
#include "util/FileInfo.h"
#include "util/RegistryKey.h"

using namespace pimtest;

namespace {

constexpr const char* kCacheKey = "Software\\KorvidTests\\Cache";

class InfoCache : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRegistry();
    manager = MakeManager(folder, nullptr);
    key.reset(new RegistryKey(HKEY_CURRENT_USER, kCacheKey));
  }
  std::string Value(const std::string& path) {
    return ReadValue(HKEY_CURRENT_USER, kCacheKey, path.c_str());
  }
  void Store(const std::string& path, const std::string& bytes) {
    WriteBinary(HKEY_CURRENT_USER, kCacheKey, path.c_str(), bytes.data(), DWORD(bytes.size()));
  }
  // Members are destroyed in reverse order, so the key and the manager are gone before the folder.
  PlugInFolder folder;
  std::unique_ptr<PlugInManager> manager;
  std::unique_ptr<RegistryKey> key;
};

// The head, every record and every string of two info copies agree.
void ExpectSameInfo(const PlugIn& a, const PlugIn& b) {
  const PlugInKind& kind = a.Kind();
  ASSERT_NE(a.InfoRecord(), nullptr);
  ASSERT_NE(b.InfoRecord(), nullptr);
  // Uses ASSERT for the null checks above because the raw compares from here on dereference both
  // copies.
  EXPECT_EQ(std::memcmp(a.InfoRecord(), b.InfoRecord(), kind.headSize), 0) << kind.prefix;
  uint32_t count = info_record::RecordCount(kind, a.InfoRecord());
  ASSERT_EQ(info_record::RecordCount(kind, b.InfoRecord()), count) << kind.prefix;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* ra = info_record::RecordAt(kind, a.InfoRecord(), i);
    const uint8_t* rb = info_record::RecordAt(kind, b.InfoRecord(), i);
    // A pane record carries its own size in its first four bytes. The sizes must agree first, so
    // that one length is right for both sides of the memcmp.
    if (kind.layout == InfoLayout::Pane) {
      ASSERT_EQ(info_record::U32At(ra, 0), info_record::U32At(rb, 0));
      EXPECT_EQ(std::memcmp(ra, rb, info_record::U32At(ra, 0)), 0);
      continue;
    }
    if (kind.layout == InfoLayout::Flat) {
      EXPECT_EQ(std::memcmp(ra, rb, kind.recordSize), 0) << kind.prefix << " record " << i;
      continue;
    }
    // Bytes 56 to 59 hold a pointer, which differs between two copies even when the text is the
    // same. So the compare skips them, takes the 16 bytes behind them, and follows the pointers
    // for the text. Bytes from 76 on are not compared here; DecoderRecordsKeepTheirStrings looks
    // at the optional text.
    EXPECT_EQ(std::memcmp(ra, rb, 56), 0);
    EXPECT_EQ(std::memcmp(ra + 60, rb + 60, 16), 0);
    const char* la = static_cast<const char*>(info_record::PtrAt(ra, 56));
    const char* lb = static_cast<const char*>(info_record::PtrAt(rb, 56));
    uint32_t length = info_record::MultiStringLength(la, 1000);
    ASSERT_EQ(info_record::MultiStringLength(lb, 1000), length);
    EXPECT_EQ(std::memcmp(la, lb, length), 0);
  }
}

TEST_F(InfoCache, EveryKindRoundTrips) {
  struct Case {
    const char* fixture;
    // A plain function pointer is enough because the lambdas below capture nothing. Their explicit
    // return type is what lets each of them fit this one signature.
    std::unique_ptr<PlugIn> (*make)(PlugInManager*, const std::string&);
  };
  auto decoder = [](PlugInManager* m, const std::string& p) -> std::unique_ptr<PlugIn> {
    return MakePlugIn<ID_PlugIn>(m, p);
  };
  auto archive = [](PlugInManager* m, const std::string& p) -> std::unique_ptr<PlugIn> {
    return MakePlugIn<AM_PlugIn>(m, p);
  };
  auto encoder = [](PlugInManager* m, const std::string& p) -> std::unique_ptr<PlugIn> {
    return MakePlugIn<IE_PlugIn>(m, p);
  };
  auto camera = [](PlugInManager* m, const std::string& p) -> std::unique_ptr<PlugIn> {
    return MakePlugIn<DC_PlugIn>(m, p);
  };
  auto command = [](PlugInManager* m, const std::string& p) -> std::unique_ptr<PlugIn> {
    return MakePlugIn<CX_PlugIn>(m, p);
  };
  auto pane = [](PlugInManager* m, const std::string& p) -> std::unique_ptr<PlugIn> {
    return MakePlugIn<PX_PlugIn>(m, p);
  };
  const Case cases[] = {{"dec_alpha", decoder}, {"arc", archive}, {"enc", encoder},
                        {"cam", camera},        {"cmd", command}, {"pane", pane}};
  for (const Case& c : cases) {
    std::string path = folder.Add(c.fixture);
    auto original = c.make(manager.get(), path);
    ASSERT_EQ(original->Load(), 0) << c.fixture;
    // A fresh object starts as kUnplaced, so reading 7 back proves that the order came from the
    // cache. It has to be set before the write.
    original->SetOrder(7);
    ASSERT_EQ(original->WriteInfoCache(*key), 1) << c.fixture;
    // The info copy outlives the unload, which is why the original can still be compared further
    // down.
    original->Unload();

    auto cached = c.make(manager.get(), path);
    ASSERT_EQ(cached->ReadInfoCache(*key), 1) << c.fixture;
    EXPECT_EQ(cached->Order(), 7);
    EXPECT_EQ(cached->Flags(), original->Flags());
    EXPECT_EQ(cached->Module(), nullptr) << "a hit loads nothing";
    ExpectSameInfo(*original, *cached);
  }
  // The one load is the original's own; the cached object added none.
  EXPECT_EQ(Counter("dec_alpha.vkx", "Loads"), 1u);
}

TEST_F(InfoCache, DecoderRecordsKeepTheirStrings) {
  std::string path = folder.Add("dec_alpha");
  auto original = MakePlugIn<ID_PlugIn>(manager.get(), path);
  ASSERT_EQ(original->Load(), 0);
  original->WriteInfoCache(*key);
  auto cached = MakePlugIn<ID_PlugIn>(manager.get(), path);
  ASSERT_EQ(cached->ReadInfoCache(*key), 1);
  const IdpPlugInInfo* info = cached->Info();
  ASSERT_EQ(info->formatCount, 2u);
  EXPECT_STREQ(info->name, "Alpha");
  // Nine bytes cover both strings with their NULs (4 + 4) and the literal's implicit NUL, which
  // closes the list.
  EXPECT_EQ(std::memcmp(info->formats[0].extensions, "ktx\0kt2\0", 9), 0);
  // This differs from a freshly loaded copy, where Load puts an empty string in place of the null.
  // Code that reads the info must cope with both forms.
  EXPECT_EQ(info->formats[0].optionalText, nullptr) << "a null text comes back as null";
  EXPECT_STREQ(info->formats[1].optionalText, "second format");
  EXPECT_EQ(info->formats[1].attributes, 0x1234u);
  // The record spells it "jpeg", so the lookup ignores case.
  EXPECT_TRUE(cached->HandlesExtension("JPEG"));
  EXPECT_FALSE(cached->HandlesExtension("png"));

  // The layout: header block (18), info head block (56), one block per record.
  std::string value = Value(path);
  // Each block is a two-byte length followed by that many bytes. The header takes bytes 0 to 19
  // with the version in its last two, the info head has its length at 20 and its data at 22 to 77,
  // and the first record block starts at 78.
  ASSERT_GE(value.size(), 2u + 18 + 2 + 56);
  EXPECT_EQ(uint8_t(value[0]), 18);
  EXPECT_EQ(uint8_t(value[18]), 100) << "cache version";
  EXPECT_EQ(uint8_t(value[20]), 56);
  size_t record = 22 + 56;
  // Lengths are stored low byte first; the expected sum is 82.
  size_t length = uint8_t(value[record]) | (uint8_t(value[record + 1]) << 8);
  // 56 fixed bytes, "ktx kt2" with the closing NUL (9), 16 bytes, "" (1).
  EXPECT_EQ(length, 56u + 9 + 16 + 1);
}

TEST_F(InfoCache, StaleEntriesMissButKeepTheOrder) {
  std::string path = folder.Add("dec_alpha");
  auto original = MakePlugIn<ID_PlugIn>(manager.get(), path);
  ASSERT_EQ(original->Load(), 0);
  original->SetOrder(3);
  original->WriteInfoCache(*key);

  FILETIME later = original->LastWrite();
  // One tick is 100 nanoseconds, so the time has to match exactly and not just to the second.
  later.dwLowDateTime += 1;
  struct Case {
    const char* what;
    uint32_t size;
    FILETIME time;
  };
  const Case cases[] = {{"time one tick later", original->FileSize(), later},
                        {"size differs", original->FileSize() + 1, original->LastWrite()}};
  for (const Case& c : cases) {
    ID_PlugIn stale(manager.get());
    // Built by hand instead of through MakePlugIn, so that size and time can disagree with the
    // file on disk.
    stale.SetFile(path.c_str(), c.size, c.time);
    EXPECT_EQ(stale.ReadInfoCache(*key), 0) << c.what;
    // The user's place for a plug-in survives a changed file, although the info itself has to be
    // fetched again.
    EXPECT_EQ(stale.Order(), 3) << c.what;
    EXPECT_EQ(stale.Info(), nullptr) << c.what;
  }
}

TEST_F(InfoCache, VersionBelow100Misses) {
  std::string path = folder.Add("dec_alpha");
  auto original = MakePlugIn<ID_PlugIn>(manager.get(), path);
  ASSERT_EQ(original->Load(), 0);
  original->WriteInfoCache(*key);
  std::string value = Value(path);
  // The check is a lower bound: 101 is still a hit, 99 and 0 are misses.
  for (uint16_t version : {99, 100, 101, 0}) {
    value[18] = char(version & 0xFF);
    value[19] = char(version >> 8);
    Store(path, value);
    auto cached = MakePlugIn<ID_PlugIn>(manager.get(), path);
    EXPECT_EQ(cached->ReadInfoCache(*key), version >= 100 ? 1 : 0) << "version " << version;
  }
}

TEST_F(InfoCache, NegativeAndDisabledEntries) {
  std::string path = folder.Add("enc");
  auto notADecoder = MakePlugIn<ID_PlugIn>(manager.get(), path);
  ASSERT_EQ(notADecoder->Load(), PlugIn::kEntryPointMissing);
  // The failed load is itself worth caching: a later run learns that this file is no decoder
  // without loading it.
  ASSERT_EQ(notADecoder->WriteInfoCache(*key), 1);
  EXPECT_EQ(Value(path).size(), 20u) << "a negative entry is the header alone";
  auto cached = MakePlugIn<ID_PlugIn>(manager.get(), path);
  // A hit only means that the entry was usable. Callers still have to ask IsValid before they
  // expect any info.
  EXPECT_EQ(cached->ReadInfoCache(*key), 1);
  EXPECT_FALSE(cached->IsValid());
  EXPECT_EQ(cached->Info(), nullptr);

  std::string alphaPath = folder.Add("dec_alpha");
  auto alpha = MakePlugIn<ID_PlugIn>(manager.get(), alphaPath);
  ASSERT_EQ(alpha->Load(), 0);
  // Clears only the enabled bit, so the entry stays valid and keeps its info.
  alpha->SetFlags(alpha->Flags() & ~PlugIn::kEnabled);
  alpha->WriteInfoCache(*key);
  auto disabled = MakePlugIn<ID_PlugIn>(manager.get(), alphaPath);
  EXPECT_EQ(disabled->ReadInfoCache(*key), 1);
  EXPECT_TRUE(disabled->IsValid());
  EXPECT_FALSE(disabled->IsEnabled());
}

TEST_F(InfoCache, EveryCutShortValueMisses) {
  for (const char* fixture : {"dec_alpha", "pane"}) {
    std::string path = folder.Add(fixture);
    std::unique_ptr<PlugIn> original;
    if (!std::strcmp(fixture, "pane"))
      original = MakePlugIn<PX_PlugIn>(manager.get(), path);
    else
      original = MakePlugIn<ID_PlugIn>(manager.get(), path);
    ASSERT_EQ(original->Load(), 0);
    original->SetOrder(9);
    original->WriteInfoCache(*key);
    const std::string full = Value(path);
    // Tries each proper prefix, from the empty value to one byte short, so a cut falls inside each
    // length field and each block.
    for (size_t length = 0; length < full.size(); ++length) {
      Store(path, full.substr(0, length));
      std::unique_ptr<PlugIn> cached;
      if (!std::strcmp(fixture, "pane"))
        cached = MakePlugIn<PX_PlugIn>(manager.get(), path);
      else
        cached = MakePlugIn<ID_PlugIn>(manager.get(), path);
      ASSERT_EQ(cached->ReadInfoCache(*key), 0) << fixture << " cut at " << length;
      EXPECT_EQ(cached->InfoRecord(), nullptr) << fixture << " cut at " << length;
      // The header block ends at byte 20. From there on the order can be read even though the rest
      // is missing; a shorter value leaves the object unplaced.
      EXPECT_EQ(cached->Order(), length >= 20 ? 9 : PlugIn::kUnplaced)
          << fixture << " cut at " << length;
    }
    // A block claiming more than the value holds.
    std::string longer = full;
    // Changes the low byte of the info head's length. For the decoder 56 becomes 255, which runs
    // past the end of the value.
    longer[20] = char(0xFF);
    Store(path, longer);
    auto cached = MakePlugIn<ID_PlugIn>(manager.get(), path);
    EXPECT_EQ(cached->ReadInfoCache(*key), 0);
  }
}

}  // namespace
