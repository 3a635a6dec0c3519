// The shot's entries through IDP_GetMetadata against exiftool's reading of
// the same files (-n: the exact values the camera stored). The files and
// exiftool's answers come from metadata-oracle.sh, which names their folder
// in KORVID_METADATA_ORACLE; without it the test has nothing to compare.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

#include "tests/common/ExiftoolJson.h"
#include "tests/core/OpenedCrw.h"

namespace {

using MetadataOracle = OpenedCrwTest;

// Frees the list the way its owner must: every value, then the block.
void FreeList(IdpMetadataItem* list) {
  // The step reads item->next after the item's value is freed, so the block that holds the items
  // has to go last. A short keeps its number in value itself; freeing it would take that number
  // for an address.
  for (IdpMetadataItem* item = list; item; item = item->next)
    if (item->value && item->type != kTiffShort)
      ::operator delete(reinterpret_cast<void*>(uintptr_t(item->value)));
  ::operator delete(list);
}

std::pair<uint32_t, uint32_t> Fraction(const IdpMetadataItem& item) {
  // value is the address of two 32-bit numbers, numerator first, so this holds for rational
  // entries alone.
  const uint32_t* v = reinterpret_cast<const uint32_t*>(uintptr_t(item.value));
  return {v[0], v[1]};
}

std::string FractionText(const IdpMetadataItem& item) {
  auto f = Fraction(item);
  return std::to_string(f.first) + "/" + std::to_string(f.second);
}

double Value(const IdpMetadataItem& item) {
  auto f = Fraction(item);
  return double(f.first) / f.second;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  // Binary mode keeps the raw file's bytes exact: text mode on Windows would turn CR LF into LF
  // and stop at a 0x1A byte. A file that cannot be opened gives an empty vector.
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// How the camera marks the shutter time and f-number of each set of samples
// that metadata-oracle.sh writes (empty: the set's records hold none).
struct MarkedSet {
  const char* folder;
  const char* exposureTime;
  const char* fNumber;
};
// The fractions are compared as text, without reducing: 28/5 would not pass for 56/10.
const MarkedSet kSets[] = {
    {"plain", "1/125", "56/10"},
    {"bright", "1/60", "28/10"},
    {"long", "4/5", "80/10"},
    {"slow", "5/2", "35/10"},
    {"cut", "", ""},
    {"stripped", "", ""},
};

const uint16_t kTwelve[] = {0x9004, 0x000B, 0x0132, 0x013B, 0x9202, 0x9209,
                            0x0110, 0x0128, 0x011A, 0x011B, 0x010F, 0x9003};
// Any of these may be missing from a list, but those present keep this order.
const uint16_t kShotOrder[] = {0x829A, 0x829D, 0x8827, 0x920A, 0x0112, 0xA403};

TEST_F(MetadataOracle, ShotEntriesAgreeWithExiftool) {
  const char* dir = std::getenv("KORVID_METADATA_ORACLE");
  if (!dir || !*dir) GTEST_SKIP() << "run through metadata-oracle.sh";
  const std::string folder = dir;
  const std::vector<uint8_t> json = ReadAll(folder + "\\exiftool.json");
  auto exif = ParseExiftoolJson(std::string(json.begin(), json.end()));
  ASSERT_FALSE(exif.empty()) << "no exiftool answers in " << folder;
  std::map<std::string, int> perSet;
  int rotated = 0, damaged = 0;
  for (auto& [source, e] : exif) {
    SCOPED_TRACE(source);
    std::string relative = source.rfind("./", 0) == 0 ? source.substr(2) : source;
    const MarkedSet* set = nullptr;
    // The slash added to the folder name keeps a set from matching a longer folder name that
    // merely starts the same. It also means the search has to run before the slashes are turned
    // round for Windows.
    for (const MarkedSet& s : kSets)
      if (relative.rfind(std::string(s.folder) + "/", 0) == 0) set = &s;
    ASSERT_NE(set, nullptr) << "file of no known set";
    ++perSet[set->folder];
    for (char& c : relative)
      if (c == '/') c = '\\';
    IdpImage* image = Open(ReadAll(folder + "\\" + relative));
    ASSERT_NE(image, nullptr);
    IdpMetadataItem* list = nullptr;
    ASSERT_EQ(korvid.GetMetadata(image, 0, &list), IDP_OK);

    const IdpMetadataItem* item = list;
    // This leaves item on the first entry after the twelve, where the walk over the shot's entries
    // begins.
    for (uint16_t tag : kTwelve) {
      ASSERT_NE(item, nullptr);
      EXPECT_EQ(item->tag, tag);
      item = item->next;
    }
    std::map<uint16_t, const IdpMetadataItem*> shot;
    // order moves forward and is not reset. With 0x829A followed by 0x8827 it goes from 0 to 2,
    // passing over the absent f-number; a tag that comes too late or is unknown runs it to 6, and
    // the assertion stops the test.
    size_t order = 0;
    for (; item; item = item->next) {
      while (order < std::size(kShotOrder) && kShotOrder[order] != item->tag) ++order;
      ASSERT_LT(order, std::size(kShotOrder))
          << "entry 0x" << std::hex << item->tag << " out of order or unknown";
      shot[item->tag] = item;
    }
    auto has = [&](const char* key) { return e.count(key) != 0; };

    // Both sides must hold the entry or both lack it. This also guards the lookups below, since
    // shot[] on a missing tag would insert a null pointer.
    ASSERT_EQ(shot.count(0x829A) != 0, has("ExposureTime"));
    if (has("ExposureTime")) {
      const IdpMetadataItem& t = *shot[0x829A];
      EXPECT_EQ(t.type, kTiffRational);
      // The log2 of the ratio is the difference in stops. The list gives the marked time, so up to
      // a third of a stop is allowed: 1/125 against an exact 1/128 is about 0.034.
      EXPECT_LE(std::fabs(std::log2(Value(t) / std::stod(e["ExposureTime"]))), 1.0 / 3 + 1e-6)
          << FractionText(t);
      if (*set->exposureTime) {
        EXPECT_EQ(FractionText(t), set->exposureTime);
      }
    }
    ASSERT_EQ(shot.count(0x829D) != 0, has("FNumber"));
    if (has("FNumber")) {
      const IdpMetadataItem& f = *shot[0x829D];
      EXPECT_EQ(f.type, kTiffRational);
      EXPECT_EQ(Fraction(f).second, 10u);
      double theirs = std::stod(e["FNumber"]);
      // One stop is a factor of sqrt(2) in the f-number, so a sixth of a stop is 1/12 in log2. The
      // second limit, 0.05, is what rounding to one decimal can cost.
      bool withinSixth = std::fabs(std::log2(Value(f) / theirs)) <= 1.0 / 12 + 1e-6;
      EXPECT_TRUE(withinSixth || std::fabs(Value(f) - theirs) <= 0.05)
          << FractionText(f) << " for " << theirs;
      if (*set->fNumber) {
        EXPECT_EQ(FractionText(f), set->fNumber);
      }
    }
    ASSERT_EQ(shot.count(0x8827) != 0, has("ISO"));
    if (has("ISO")) {
      EXPECT_EQ(shot[0x8827]->type, kTiffShort);
      EXPECT_EQ(long(shot[0x8827]->value), std::lround(std::stod(e["ISO"])));
    }
    ASSERT_EQ(shot.count(0x920A) != 0, has("FocalLength"));
    if (has("FocalLength")) {
      EXPECT_NEAR(Value(*shot[0x920A]), std::stod(e["FocalLength"]), 1e-9);
    }
    ASSERT_EQ(shot.count(0x0112) != 0, has("Rotation"));
    if (has("Rotation")) {
      // Clockwise degrees to the TIFF orientation codes; an angle outside these four fails the
      // test.
      const std::map<std::string, uint32_t> orientation = {
          {"0", 1}, {"90", 6}, {"180", 3}, {"270", 8}};
      ASSERT_TRUE(orientation.count(e["Rotation"]));
      EXPECT_EQ(shot[0x0112]->value, orientation.at(e["Rotation"]));
      rotated += e["Rotation"] != "0";
    }
    ASSERT_EQ(shot.count(0xA403) != 0, has("WhiteBalance"));
    if (has("WhiteBalance")) {
      EXPECT_EQ(shot[0xA403]->value, e["WhiteBalance"] == "0" ? 0u : 1u);
    }
    damaged += shot.size() < std::size(kShotOrder);
    // shot points into this list, so the entries must all have been read by now.
    FreeList(list);
    Close(image);
  }
  std::printf("%zu files compared with exiftool\n", exif.size());
  // These totals keep the run from passing on too little: each set must have supplied a file, and
  // at least one shot must be rotated and one must lack an entry.
  for (const MarkedSet& s : kSets) EXPECT_GT(perSet[s.folder], 0) << s.folder;
  EXPECT_GT(rotated, 0);
  EXPECT_GT(damaged, 0);
}

}  // namespace
