// The plug-in info cache reader (PlugIn::ReadInfoCache, Win32 only, so no
// libFuzzer here) on thousands of damaged copies of real cache values: bytes
// flipped, blocks cut short or lengthened, bytes inserted. Every copy must
// read as a hit or a miss, and what a hit keeps must be sound: counts within
// the limits, every string terminated, the heap intact afterwards.
#include <windows.h>
#include <malloc.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "tests/common/MakePlugIn.h"
#include "pluginmgr/CX_PlugIn.h"
#include "pluginmgr/ID_PlugIn.h"
#include "pluginmgr/InfoRecord.h"
#include "pluginmgr/PX_PlugIn.h"
#include "tests/pluginmgr/PlugInTestSupport.h"
#include "util/FileInfo.h"
#include "util/RegistryKey.h"

using namespace pimtest;

namespace {

constexpr const char* kCacheKey = "Software\\KorvidReliability\\InfoCache";
constexpr int kVariantsPerKind = 1500;

// xorshift32: the same damage on every run.
struct Random {
  uint32_t state;
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  uint32_t Below(uint32_t n) { return n ? Next() % n : 0; }
};

// Header (2 + 18 bytes) mostly left alone, so that the entry stays fresh and
// the damage reaches the info blocks.
std::string Damage(std::string value, Random& r) {
  const uint32_t keep = r.Below(10) == 0 ? 0 : 20;
  for (uint32_t edits = 1 + r.Below(4); edits > 0 && value.size() > keep; --edits) {
    uint32_t at = keep + r.Below(uint32_t(value.size()) - keep);
    switch (r.Below(6)) {
      case 0:
        value[at] = char(r.Next());
        break;
      case 1:
        value[at] = char(r.Below(2) ? 0xFF : 0x00);
        break;
      case 2:
        value.resize(at);
        break;
      case 3:
        value.insert(at, std::string(1 + r.Below(8), char(r.Next())));
        break;
      case 4:  // a block length somewhere made large
        if (at + 1 < value.size()) value[at + 1] = char(0x80 | r.Next());
        break;
      default:
        value.erase(at, 1 + r.Below(4));
        break;
    }
  }
  return value;
}

void CheckKept(const PlugIn& plugIn) {
  const PlugInKind& kind = plugIn.Kind();
  const void* info = plugIn.InfoRecord();
  if (!info) return;
  uint32_t count = info_record::RecordCount(kind, info);
  ASSERT_LE(count, info_record::kMaxRecords);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* record = info_record::RecordAt(kind, info, i);
    ASSERT_NE(nullptr, record);
    if (kind.layout == InfoLayout::Pane) {
      ASSERT_LE(info_record::U32At(record, 0), info_record::kMaxItemSize);
    } else if (kind.layout == InfoLayout::Formats) {
      const char* list = static_cast<const char*>(info_record::PtrAt(record, 56));
      if (list) {
        ASSERT_GT(info_record::MultiStringLength(list, info_record::kMaxListBytes), 0u);
      }
      const char* text = static_cast<const char*>(info_record::PtrAt(record, 76));
      if (text) {
        ASSERT_LT(strnlen(text, 0x10000), size_t(0x10000));
      }
    }
  }
}

template <class T>
void DamageAndRead(PlugInManager* manager, RegistryKey& key, const std::string& path,
                   uint32_t seed) {
  auto original = MakePlugIn<T>(manager, path);
  ASSERT_EQ(0, original->Load()) << path;
  ASSERT_EQ(1, original->WriteInfoCache(key)) << path;
  original->Unload();
  const std::string value = ReadValue(HKEY_CURRENT_USER, kCacheKey, path.c_str());
  ASSERT_GT(value.size(), 20u);

  Random r{seed};
  int hits = 0;
  for (int v = 0; v < kVariantsPerKind; ++v) {
    std::string damaged = Damage(value, r);
    WriteBinary(HKEY_CURRENT_USER, kCacheKey, path.c_str(), damaged.data(), DWORD(damaged.size()));
    auto cached = MakePlugIn<T>(manager, path);
    int result = cached->ReadInfoCache(key);
    ASSERT_TRUE(result == 0 || result == 1) << path << " variant " << v;
    hits += result;
    if (result == 1) CheckKept(*cached);
    if (result == 0) {
      ASSERT_EQ(nullptr, cached->InfoRecord()) << "a miss keeps no info, variant " << v;
    }
    ASSERT_EQ(nullptr, cached->Module()) << "reading the cache loads nothing";
    cached.reset();
    if (v % 100 == 0) {
      ASSERT_EQ(_HEAPOK, _heapchk()) << path << " variant " << v;
    }
  }
  ASSERT_EQ(_HEAPOK, _heapchk());
  std::printf("info cache %s: %d damaged values, %d read as hits\n", path.c_str(), kVariantsPerKind,
              hits);
}

}  // namespace

TEST(InfoCacheMutation, DamagedValuesReadAsHitsOrMisses) {
  ResetRegistry();
  PlugInFolder folder;
  std::unique_ptr<PlugInManager> manager = MakeManager(folder, nullptr);
  RegistryKey key(HKEY_CURRENT_USER, kCacheKey);
  DamageAndRead<ID_PlugIn>(manager.get(), key, folder.Add("dec_alpha"), 0x1234567u);
  DamageAndRead<PX_PlugIn>(manager.get(), key, folder.Add("pane"), 0x89abcdefu);
  DamageAndRead<CX_PlugIn>(manager.get(), key, folder.Add("cmd"), 0x2468aceu);
  DeleteKey(HKEY_CURRENT_USER, "Software\\KorvidReliability");
}
