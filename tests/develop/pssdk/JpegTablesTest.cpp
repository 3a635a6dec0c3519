// The check of a JPEG's scans may take where its entropy-coded data ends
// from a walk made already; its answer must be the one its own walk gives,
// on sound and damaged pictures, and past the ends it can hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "develop/pssdk/JpegTables.h"
#include "tests/common/SourceFile.h"

namespace {

// Every FF byte followed by a byte that is no stuffing, fill or restart.
JpegDataEnds EndsOf(const std::vector<uint8_t>& bytes) {
  JpegDataEnds ends;
  for (size_t i = 0; i + 1 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && bytes[i + 1] != 0x00 && bytes[i + 1] != 0xFF &&
        (bytes[i + 1] < 0xD0 || bytes[i + 1] > 0xD7))
      ends.Add(i);
  return ends;
}

// An application segment full of FF E1 after the SOI: more ends than are
// kept before any scan begins.
std::vector<uint8_t> Crowded(const std::vector<uint8_t>& file) {
  std::vector<uint8_t> crowded(file.begin(), file.begin() + 2);
  const std::vector<uint8_t> app = {0xFF, 0xE1, 0x00, 0xCA};
  crowded.insert(crowded.end(), app.begin(), app.end());
  for (int i = 0; i < 100; ++i) crowded.insert(crowded.end(), {0xFF, 0xE1});
  crowded.insert(crowded.end(), file.begin() + 2, file.end());
  return crowded;
}

void ExpectTheWalksAnswer(const std::vector<uint8_t>& bytes, const std::string& what) {
  const ByteView view(bytes.data(), bytes.size());
  EXPECT_EQ(JpegScansHaveTheirTables(view), JpegScansHaveTheirTables(view, EndsOf(bytes))) << what;
}

}  // namespace

TEST(JpegTables, KnownDataEndsGiveTheWalksAnswer) {
  for (const char* name :
       {"tests/stdplugin/fixtures/restart-420-2mcu.jpg", "tests/stdplugin/fixtures/scans-420.jpg",
        "tests/stdplugin/fixtures/scans-422-restart.jpg",
        "tests/reliability/regressions/std_decode/jpeg-restart-cut-short",
        "tests/reliability/regressions/std_decode/jpeg-progressive-dc-overflow",
        "tests/reliability/regressions/std_decode/probe-overlong-huffman-table"}) {
    const std::vector<uint8_t> file = ReadSourceFile(name);
    ASSERT_FALSE(file.empty()) << name;
    ExpectTheWalksAnswer(file, name);
    // Markers where the data was: scans ended early, tables named or not,
    // and more ends than are kept.
    const uint8_t kMarkers[] = {0xC4, 0xDA, 0xD9, 0xDB, 0xC0, 0x00, 0xD3, 0xFF};
    for (size_t at = 2; at + 1 < file.size(); at += 7)
      for (uint8_t marker : kMarkers) {
        std::vector<uint8_t> changed = file;
        changed[at] = 0xFF;
        changed[at + 1] = marker;
        ExpectTheWalksAnswer(changed, std::string(name) + " at " + std::to_string(at));
      }
    const std::vector<uint8_t> crowded = Crowded(file);
    ASSERT_FALSE(EndsOf(crowded).complete) << name;
    ExpectTheWalksAnswer(crowded, std::string(name) + " crowded");
  }
}

// Only where the first scan's data ends does the check find the second
// scan, whose tables were never defined.
TEST(JpegTables, ALaterScansMissingTablesAreFoundPastKnownEnds) {
  std::vector<uint8_t> file = ReadSourceFile("tests/stdplugin/fixtures/scans-420.jpg");
  ASSERT_FALSE(file.empty());
  size_t second = 0;
  for (size_t i = 0, seen = 0; i + 6 < file.size() && !second; ++i)
    if (file[i] == 0xFF && file[i + 1] == 0xDA && ++seen == 2) second = i;
  ASSERT_GT(second, 0u);
  file[second + 6] = 0x33;  // DC and AC table 3
  const std::vector<uint8_t> crowded = Crowded(file);
  const std::vector<uint8_t>* inputs[] = {&file, &crowded};
  for (const auto* bytes : inputs) {
    const ByteView view(bytes->data(), bytes->size());
    EXPECT_FALSE(JpegScansHaveTheirTables(view));
    EXPECT_FALSE(JpegScansHaveTheirTables(view, EndsOf(*bytes)));
  }
}
