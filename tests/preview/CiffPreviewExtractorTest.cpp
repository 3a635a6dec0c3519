/*
 * Runs the preview extractor over small files assembled in memory and compares the JPEG it writes
 * with the one put in. Most tests go through one helper, which writes the input, removes the old
 * preview, extracts and reads the result back; a heap builder supplies the records, well-formed or
 * deliberately wrong. Result 1 means that the file was walked as CIFF, even if no JPEG turned up,
 * so tests look at the preview file as well as the result. Output naming, damaged input and
 * parallel use are covered too.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <algorithm>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <direct.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "preview/CiffPreviewExtractor.h"
#include "tests/preview/CiffTestWriter.h"

namespace {

#ifdef _WIN32
const char kSeparator[] = "\\";
void MakeFolder(const std::string& path) { _mkdir(path.c_str()); }
void RemoveFolder(const std::string& path) { _rmdir(path.c_str()); }
#else
const char kSeparator[] = "/";
void MakeFolder(const std::string& path) { mkdir(path.c_str(), 0700); }
void RemoveFolder(const std::string& path) { rmdir(path.c_str()); }
#endif

const Bytes kJpeg = {0xFF, 0xD8, 0xFF, 0xE0, 'J', 'F', 'I', 'F', 0, 1, 2, 3, 0xFF, 0xD9};
const Bytes kOtherJpeg = {0xFF, 0xD8, 'o', 't', 'h', 'e', 'r', 0xFF, 0xD9};

// Byte 8 is the zero after JFIF, so the variants differ in content but not in length (14 bytes).
Bytes JpegWithTag(uint8_t tag) {
  Bytes j = kJpeg;
  j[8] = tag;
  return j;
}

class CiffPreview : public ::testing::Test {
 protected:
  // The test's name is in the path, so different tests running at the same time in other processes
  // keep to their own files. Leftovers of a broken-off run are removed first.
  void SetUp() override {
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    base_ = ::testing::TempDir() + "korvid_ciff_" + test;
    input_ = base_ + ".crw";
    thumb_ = base_ + ".thumb.jpg";
    std::remove(input_.c_str());
    std::remove(thumb_.c_str());
  }
  void TearDown() override {
    std::remove(input_.c_str());
    std::remove(thumb_.c_str());
  }

  static void WriteFile(const std::string& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f) << path;
    // An empty vector still creates the file, which the empty-file case needs.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  static bool ReadFile(const std::string& path, Bytes& out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out.clear();
    int c;
    while ((c = std::fgetc(f)) != EOF) out.push_back(uint8_t(c));
    std::fclose(f);
    return true;
  }
  bool ThumbExists() const {
    Bytes ignored;
    return ReadFile(thumb_, ignored);
  }

  // Extracts from `file`; returns the result, the preview in `preview`.
  int Extract(const Bytes& file, Bytes* preview = nullptr) {
    WriteFile(input_, file);
    // With the old preview gone, one found afterwards was written by this call, which matters
    // where a test extracts in a loop.
    std::remove(thumb_.c_str());
    char name[kCiffOutputNameSize];
    // The marker shows whether a failing call wrote to the buffer.
    std::memset(name, '#', sizeof name);
    int result = ExtractCiffPreview(input_.c_str(), name);
    if (result == 1) {
      EXPECT_EQ(thumb_, std::string(name));
    } else {
      EXPECT_EQ('#', name[0]) << "output name touched on failure";
    }
    if (preview) {
      preview->clear();
      ReadFile(thumb_, *preview);
    }
    return result;
  }

  std::string base_, input_, thumb_;
};

TEST_F(CiffPreview, BothByteOrdersGiveTheSamePreview) {
  CiffTestHeap root;
  root.InRecord(0x5029, 1, 2)
      .Data(0x0805, Bytes(7, 'x'))
      .SubHeap(0x300A, CiffTestHeap().Data(0x2007, kJpeg).Data(0x1835, Bytes(3, 'y')));
  Bytes little, big;
  ASSERT_EQ(1, Extract(BuildCiffFile(root, false), &little));
  ASSERT_EQ(1, Extract(BuildCiffFile(root, true), &big));
  EXPECT_EQ(kJpeg, little);
  EXPECT_EQ(little, big);
}

// From bytes the caller holds, the file named is never read: the same
// preview whether it exists or not, and its name is still the output's base.
TEST_F(CiffPreview, HeldBytesGiveThePreviewWithoutReadingTheFile) {
  CiffTestHeap root;
  root.Data(0x0805, Bytes(5, 'x')).SubHeap(0x300A, CiffTestHeap().Data(0x2007, kJpeg));
  for (bool big : {false, true}) {
    const Bytes file = BuildCiffFile(root, big);
    std::remove(input_.c_str());
    std::remove(thumb_.c_str());
    char name[kCiffOutputNameSize] = {};
    ASSERT_EQ(1, ExtractCiffPreview(ByteView(file.data(), file.size()), input_.c_str(), name));
    EXPECT_EQ(thumb_, std::string(name));
    Bytes preview;
    ASSERT_TRUE(ReadFile(thumb_, preview));
    EXPECT_EQ(kJpeg, preview);
  }
  const Bytes thm = kJpeg;
  char name[kCiffOutputNameSize] = {'#'};
  EXPECT_EQ(0, ExtractCiffPreview(ByteView(thm.data(), thm.size()), input_.c_str(), name));
  EXPECT_EQ('#', name[0]);
}

// A preview file left from before is replaced, not written over: nothing of
// a longer old one is left at its end.
TEST_F(CiffPreview, AnEarlierPreviewFileIsReplacedWhole) {
  CiffTestHeap root;
  root.SubHeap(0x300A, CiffTestHeap().Data(0x2007, kJpeg));
  const Bytes file = BuildCiffFile(root, false);
  // 42 bytes against a 14-byte preview: writing in place would leave 28 bytes of the old file at
  // the end.
  const Bytes older(kJpeg.size() * 3, 'o');
  for (bool held : {false, true}) {
    WriteFile(thumb_, older);
    char name[kCiffOutputNameSize] = {};
    if (held) {
      ASSERT_EQ(1, ExtractCiffPreview(ByteView(file.data(), file.size()), input_.c_str(), name));
    } else {
      WriteFile(input_, file);
      ASSERT_EQ(1, ExtractCiffPreview(input_.c_str(), name));
    }
    Bytes preview;
    ASSERT_TRUE(ReadFile(thumb_, preview));
    EXPECT_EQ(kJpeg, preview) << (held ? "held bytes" : "file");
  }
}

TEST_F(CiffPreview, OnlyHighBytes28And30AreSubHeaps) {
  struct Case {
    uint16_t type;
    // 0x2007 ^ 0x0001 is 0x2006, one bit off the JPEG type. The types marked false hold the same
    // heap with a JPEG, yet it is not walked, and the result is still 1.
    bool found;
  } cases[] = {{0x300A, true},  {0x300B, true},  {0x2804, true},           {0x28FF, true},
               {0x3100, false}, {0x2900, false}, {0x2007 ^ 0x0001, false}, {0x1000, false}};
  for (const Case& c : cases) {
    CiffTestHeap root;
    root.SubHeap(c.type, CiffTestHeap().Data(0x2007, kJpeg));
    Bytes preview;
    ASSERT_EQ(1, Extract(BuildCiffFile(root, false), &preview));
    EXPECT_EQ(c.found, preview == kJpeg) << std::hex << "type 0x" << c.type;
    EXPECT_EQ(c.found, ThumbExists()) << std::hex << "type 0x" << c.type;
  }
}

TEST_F(CiffPreview, RecordsHoldingTheirDataAreSkippedAtTheFixedStride) {
  Bytes decoy(40, 0xEE);
  CiffTestHeap root;
  // The in-record fields are bait. Read as length 40 and offset 0 they would name the decoy; the
  // 0x2007 in a value field would pass for a JPEG record if the walk stepped by less than a whole
  // record; and 0x6007 is 0x2007 with bit 14 (0x4000) set, placed last because the last JPEG wins.
  root.Data(0x0001, decoy)  // data at heap offset 0, 40 bytes
      .InRecord(0x5817, 40, 0)
      .InRecord(0x5029, 0x2007, 40)
      .Data(0x2007, kJpeg)
      // Bit 14 with the JPEG type's low bits: still data in the record.
      .InRecord(0x6007, 40, 0);
  for (bool big : {false, true}) {
    Bytes preview;
    ASSERT_EQ(1, Extract(BuildCiffFile(root, big), &preview));
    EXPECT_EQ(kJpeg, preview) << (big ? "MM" : "II");
  }
}

TEST_F(CiffPreview, LastJpegInDepthFirstOrderWins) {
  // The three differ in byte 8 alone. Depth does not count: C in the root beats the deeper B
  // because its record is visited later.
  Bytes a = JpegWithTag('A'), b = JpegWithTag('B'), c = JpegWithTag('C');
  struct Case {
    const char* what;
    CiffTestHeap root;
    Bytes expected;
  } cases[] = {
      {"sub-heap after",
       CiffTestHeap().Data(0x2007, a).SubHeap(0x300A, CiffTestHeap().Data(0x2007, b)), b},
      {"record after sub-heap",
       CiffTestHeap().SubHeap(0x300A, CiffTestHeap().Data(0x2007, b)).Data(0x2007, c), c},
      {"two in the root", CiffTestHeap().Data(0x2007, a).Data(0x2007, c), c},
  };
  for (const Case& k : cases) {
    Bytes preview;
    ASSERT_EQ(1, Extract(BuildCiffFile(k.root, false), &preview));
    EXPECT_EQ(k.expected, preview) << k.what;
  }
}

TEST_F(CiffPreview, NoJpegRecordGivesOneAndNoFile) {
  CiffTestHeap root;
  root.Data(0x0805, Bytes(5, 'n')).SubHeap(0x300A, CiffTestHeap().Data(0x1835, Bytes(4, 1)));
  EXPECT_EQ(1, Extract(BuildCiffFile(root, false)));
  EXPECT_FALSE(ThumbExists());
}

TEST_F(CiffPreview, ZeroAndNegativeCountsAreEmptyHeaps) {
  // The count is taken as a signed 16-bit number: 0x8000 is -32768 and 0xFFFF is -1. The JPEG
  // record is there but must not be reached.
  for (uint16_t count : {0x0000, 0x8000, 0xFFFF}) {
    CiffTestHeap root;
    root.Data(0x2007, kJpeg).ForceCount(count);
    EXPECT_EQ(1, Extract(BuildCiffFile(root, false))) << count;
    EXPECT_FALSE(ThumbExists()) << "count 0x" << std::hex << count;
  }
}

TEST_F(CiffPreview, WhatIsNotACiffFileGivesZero) {
  Bytes good = BuildCiffFile(CiffTestHeap().Data(0x2007, kJpeg), false);
  Bytes byteOrderIM = good, byteOrderii = good, signature = good;
  byteOrderIM[1] = 'M';
  byteOrderii[0] = byteOrderii[1] = 'i';
  signature[13] = 'X';
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"JPEG under a .crw name", kJpeg},
      {"byte order IM", byteOrderIM},
      {"byte order ii", byteOrderii},
      {"HEAPCCDX", signature},
      {"empty file", {}},
      {"header cut in the signature", Bytes(good.begin(), good.begin() + 10)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(0, Extract(c.file)) << c.what;
    EXPECT_FALSE(ThumbExists()) << c.what;
  }
}

TEST_F(CiffPreview, MissingInputGivesZero) {
  char name[kCiffOutputNameSize] = "untouched";
  EXPECT_EQ(0, ExtractCiffPreview((base_ + ".missing.crw").c_str(), name));
  EXPECT_STREQ("untouched", name);
}

TEST_F(CiffPreview, DataOutsideItsHeapIsNotWritten) {
  // Raw's numbers are type, length and offset. In the third case 0xFFFFFFFF + 2 wraps to 1 in 32
  // bits, so a check on the wrapped sum would pass. In the last, 0xFFFFFFF2 is -14 modulo 2^32:
  // added to the sub-heap's start it wraps back onto the JPEG just before it.
  struct Case {
    const char* what;
    CiffTestHeap root;
  } cases[] = {
      {"past the end of the file", CiffTestHeap().Raw(0x2007, 1000, 0)},
      {"offset past the end", CiffTestHeap().Raw(0x2007, 4, 0xFFFFFFF0u)},
      {"length wraps around", CiffTestHeap().Data(0x1, kJpeg).Raw(0x2007, 0xFFFFFFFFu, 2)},
      // The JPEG lies in the root heap, but the sub-heap's record points past
      // the sub-heap's own end to reach it.
      {"outside its sub-heap", CiffTestHeap()
                                   .Data(0x1, kJpeg)
                                   .SubHeap(0x300A, CiffTestHeap().Raw(0x2007, 14, 0xFFFFFFF2u))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(1, Extract(BuildCiffFile(c.root, false))) << c.what;
    EXPECT_FALSE(ThumbExists()) << c.what;
  }
}

TEST_F(CiffPreview, SubHeapPastItsParentIsNotWalked) {
  // A sub-heap record claiming the whole file from heap offset 0 plus one
  // byte: it would include the trailing table offset of its parent and more.
  CiffTestHeap inner;
  inner.Data(0x2007, kJpeg);
  // 14 bytes of JPEG, a 2-byte count, one 10-byte record and the 4-byte table offset make 30
  // bytes. The first root's record claims 31 and must not lead to the JPEG; the fitting one claims
  // 30 and does.
  Bytes innerBytes = inner.Build(false);
  CiffTestHeap root;
  root.Data(0x1, innerBytes).Raw(0x300A, uint32_t(innerBytes.size()) + 1, 0);
  EXPECT_EQ(1, Extract(BuildCiffFile(root, false)));
  EXPECT_FALSE(ThumbExists());
  CiffTestHeap fitting;
  fitting.Data(0x1, innerBytes).Raw(0x300A, uint32_t(innerBytes.size()), 0);
  Bytes preview;
  EXPECT_EQ(1, Extract(BuildCiffFile(fitting, false), &preview));
  EXPECT_EQ(kJpeg, preview);
}

TEST_F(CiffPreview, SelfReferencingHeapsTerminate) {
  // The JPEG, then 1000 sub-heap records that each name the whole heap.
  CiffTestHeap loop;
  loop.Data(0x2007, kJpeg);
  const uint32_t records = 1000;
  // JPEG 14, count 2, 1001 records of 10 and table offset 4 give 10030. The length must be known
  // before the records are added, because each of them names it; the last check compares it with
  // the built file less its 26-byte header.
  uint32_t heapLength = uint32_t(kJpeg.size()) + 2 + 10 * (records + 1) + 4;
  for (uint32_t i = 0; i < records; ++i) loop.Raw(0x300A, heapLength, 0);
  // Each heap leads to 1000 more, so two levels down would already be a million walks: a depth
  // limit alone would not keep the work small.
  Bytes preview;
  ASSERT_EQ(1, Extract(BuildCiffFile(loop, false), &preview));
  EXPECT_EQ(kJpeg, preview);
  ASSERT_EQ(heapLength, BuildCiffFile(loop, false).size() - 26);
}

TEST_F(CiffPreview, NestingIsBoundedInDepth) {
  auto nested = [](int depth, const Bytes& jpeg) {
    CiffTestHeap heap;
    heap.Data(0x2007, jpeg);
    // Depth 1 is the root itself holding the JPEG, so depth 3 wraps it twice.
    for (int d = 1; d < depth; ++d) heap = CiffTestHeap().SubHeap(0x300A, heap);
    return heap;
  };
  Bytes preview;
  const int deepest = CiffPreviewExtractor::kMaxHeapDepth;
  ASSERT_EQ(1, Extract(BuildCiffFile(nested(deepest, kJpeg), false), &preview));
  EXPECT_EQ(kJpeg, preview) << "a JPEG at depth " << deepest;
  // One level too deep is skipped, not reported: the result is still 1, but there is no file.
  EXPECT_EQ(1, Extract(BuildCiffFile(nested(deepest + 1, kJpeg), false)));
  EXPECT_FALSE(ThumbExists()) << "a JPEG at depth " << deepest + 1;
  EXPECT_EQ(1, Extract(BuildCiffFile(nested(200, kJpeg), false)));
}

// Only the last dot counts, even when it is in a folder's name: C:\A.B\IMG is cut after C:\A. With
// no dot at all the suffix is appended to the whole input, and an empty input gives the suffix
// alone.
TEST(CiffThumbName, ReplacesFromTheLastDotOfTheWholePath) {
  struct Case {
    const char* input;
    const char* output;
  } cases[] = {
      {"C:\\A.B\\IMG_0001.CRW", "C:\\A.B\\IMG_0001.thumb.jpg"},
      {"C:\\A.B\\IMG", "C:\\A.thumb.jpg"},
      {"C:\\T\\Crw_9999.crw", "C:\\T\\Crw_9999.thumb.jpg"},
      {"IMG", "IMG.thumb.jpg"},
      {"a.b.c", "a.b.thumb.jpg"},
      {"", ".thumb.jpg"},
  };
  for (const Case& c : cases) {
    char out[kCiffOutputNameSize] = {};
    ASSERT_TRUE(MakeThumbName(out, sizeof out, c.input, ".thumb.jpg")) << c.input;
    EXPECT_STREQ(c.output, out);
  }
}

TEST(CiffThumbName, NameThatDoesNotFitIsRefused) {
  std::string fits = std::string(249, 'n') + ".crw";  // 249 + 10 + NUL = 260
  std::string tooLong = std::string(250, 'n') + ".crw";
  char out[kCiffOutputNameSize];
  EXPECT_TRUE(MakeThumbName(out, sizeof out, fits.c_str(), ".thumb.jpg"));
  EXPECT_EQ(259u, std::strlen(out));
  // Overwrites the name from the first call, to show that a refusal leaves the buffer as it was.
  // With 250 letters the need is 250 + 10 + NUL = 261.
  std::strcpy(out, "kept");
  EXPECT_FALSE(MakeThumbName(out, sizeof out, tooLong.c_str(), ".thumb.jpg"));
  EXPECT_STREQ("kept", out);
}

TEST_F(CiffPreview, NameWithoutExtensionTakesTheLastDotOfItsFolders) {
  // <tmp>/<test>.B/IMG: the last "." is the folder's, so the preview is
  // <tmp>/<test>.thumb.jpg, beside the folder.
  std::string folder = base_ + ".B";
  MakeFolder(folder);
  std::string input = folder + kSeparator + "IMG";
  WriteFile(input, BuildCiffFile(CiffTestHeap().Data(0x2007, kJpeg), false));
  char out[kCiffOutputNameSize] = {};
  ASSERT_EQ(1, ExtractCiffPreview(input.c_str(), out));
  EXPECT_EQ(thumb_, std::string(out));
  Bytes preview;
  EXPECT_TRUE(ReadFile(thumb_, preview));
  EXPECT_EQ(kJpeg, preview);
  std::remove(input.c_str());
  RemoveFolder(folder);
}

TEST_F(CiffPreview, OutputNameLongerThan259BytesFailsTheExtraction) {
  // Input names of 254 and 255 bytes: the first one's preview name just fits.
  std::string folder = base_ + "_folder";
  MakeFolder(folder);
  std::string stem = folder + kSeparator;
  for (size_t inputLength : {254u, 255u}) {
    // Keeps the unsigned subtraction below from wrapping when the temporary path is long.
    ASSERT_LT(stem.size() + 4, inputLength);
    std::string input = stem + std::string(inputLength - stem.size() - 4, 'p') + ".crw";
    std::string thumb = input.substr(0, input.size() - 4) + ".thumb.jpg";
    FILE* f = std::fopen(input.c_str(), "wb");
    if (!f) GTEST_SKIP() << "cannot create " << input;
    Bytes file = BuildCiffFile(CiffTestHeap().Data(0x2007, kJpeg), false);
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    char out[kCiffOutputNameSize] = "untouched";
    bool fits = thumb.size() < kCiffOutputNameSize;
    EXPECT_EQ(fits ? 1 : 0, ExtractCiffPreview(input.c_str(), out)) << thumb.size();
    EXPECT_STREQ(fits ? thumb.c_str() : "untouched", out);
    Bytes written;
    EXPECT_EQ(fits, ReadFile(thumb, written)) << thumb.size();
    std::remove(thumb.c_str());
    std::remove(input.c_str());
  }
  RemoveFolder(folder);
}

// A damaged file may give 0 or 1, and a preview only of bytes from the file.
void ExpectSoundOutcome(int result, const Bytes& preview, const Bytes& file, const char* what,
                        size_t at) {
  // A failed ASSERT leaves only this helper, so the calling loops go on; what and at tell the
  // failing case apart.
  ASSERT_TRUE(result == 0 || result == 1) << what << " " << at;
  ASSERT_LE(preview.size(), file.size()) << what << " " << at;
  if (!preview.empty()) {
    // The preview must be one unbroken run of the input's bytes, which catches data read from
    // beyond the buffer or pieced together.
    bool inFile =
        std::search(file.begin(), file.end(), preview.begin(), preview.end()) != file.end();
    ASSERT_TRUE(inFile) << what << " at " << at << ": preview is not a slice of the input";
  }
}

// Three heaps deep, with data both in records and in the heaps. The one JPEG is kOtherJpeg in the
// root, ahead of the sub-heap, so the walk still has records to read after finding it.
CiffTestHeap TypicalRoot() {
  CiffTestHeap image;
  image.InRecord(0x5029, 0x1234, 0x5678)
      .Data(0x0805, Bytes(20, 'c'))
      .SubHeap(0x300B, CiffTestHeap().Data(0x1031, Bytes(16, 3)).InRecord(0x5817, 1, 2));
  CiffTestHeap root;
  root.Data(0x2005, Bytes(64, 0x55)).Data(0x2007, kOtherJpeg).SubHeap(0x300A, image);
  return root;
}

TEST_F(CiffPreview, TruncationAtEveryOffsetIsHandled) {
  for (bool big : {false, true}) {
    Bytes file = BuildCiffFile(TypicalRoot(), big);
    // Runs from the empty file to the whole one. A heap's table offset is in its last four bytes,
    // so a cut also makes other bytes stand in for the root's offset.
    for (size_t cut = 0; cut <= file.size(); ++cut) {
      Bytes part(file.begin(), file.begin() + cut), preview;
      int result = Extract(part, &preview);
      ExpectSoundOutcome(result, preview, part, "cut", cut);
    }
  }
}

TEST_F(CiffPreview, CorruptedBytesAreHandled) {
  Bytes file = BuildCiffFile(TypicalRoot(), false);
  // A fixed seed repeats the same damage on every run. The low 8 bits are dropped because in such
  // a generator they repeat with a short period.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int round = 0; round < 400; ++round) {
    Bytes damaged = file;
    int flips = 1 + int(next() % 4);
    for (int i = 0; i < flips; ++i) {
      // Bytes 0 to 13, with the byte order and the signature, are spared: damage to those could
      // have the file refused before any heap is walked.
      size_t at = 14 + next() % (damaged.size() - 14);
      damaged[at] = uint8_t(next());
    }
    Bytes preview;
    int result = Extract(damaged, &preview);
    ExpectSoundOutcome(result, preview, damaged, "round", size_t(round));
  }
}

TEST_F(CiffPreview, ExtractionsOnSeveralThreadsKeepTheirOwnState) {
  // Different byte orders and JPEGs per thread: shared state would mix them.
  constexpr int kThreads = 4;
  std::vector<std::string> inputs;
  std::vector<Bytes> jpegs;
  for (int t = 0; t < kThreads; ++t) {
    jpegs.push_back(JpegWithTag(uint8_t('0' + t)));
    CiffTestHeap root;
    // Thread t has t extra records and odd threads are big-endian, so neighbours differ in layout
    // as well as byte order.
    for (int pad = 0; pad < t; ++pad) root.InRecord(0x5029, 0, 0);
    root.SubHeap(0x300A, CiffTestHeap().Data(0x2007, jpegs.back()));
    inputs.push_back(base_ + "_t" + std::to_string(t) + ".crw");
    WriteFile(inputs.back(), BuildCiffFile(root, t % 2 == 1));
  }
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  // t is captured by value because the loop changes it while threads run. The vectors are shared
  // by reference: they no longer grow, and each thread writes only its own failure counter, so no
  // lock is needed.
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 25; ++round) {
        char name[kCiffOutputNameSize];
        Bytes preview;
        if (ExtractCiffPreview(inputs[t].c_str(), name) != 1 || !ReadFile(name, preview) ||
            preview != jpegs[t])
          ++failures[t];
      }
    });
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(0, failures[t]) << "thread " << t;
    std::remove(inputs[t].c_str());
    std::remove((base_ + "_t" + std::to_string(t) + ".thumb.jpg").c_str());
  }
}

}  // namespace
