// Eight host threads through the real plug-in: open, stage, image and page
// information, metadata, a full-size decode (development road) and a
// half-size decode (the preview road where the file and mode allow it),
// close; 1000 files in all. Every result must equal the one the same file
// gave on its own, no workspace may outlive its image, none may outlive the
// plug-in, and memory must not grow with the number of files.
#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/KorvidModule.h"
#include "tests/reliability/KorvidWorkspace.h"
#include "tools/crwgen/CrwGenerator.h"
#include "tools/crwhost/HostFile.h"

namespace {

constexpr int kThreads = 8;
// KORVID_STRESS_FILES runs longer, to look at a memory trend.
const int kFiles = std::getenv("KORVID_STRESS_FILES") ? std::atoi(std::getenv("KORVID_STRESS_FILES")) : 1000;
// Growth allowed from the middle of the run to its end: far below what
// keeping one picture or one file copy per image would cost (see Samples).
constexpr size_t kAllowedGrowth = 6u << 20;

struct Sample {
  std::string name;
  std::vector<uint8_t> bytes;
  uint32_t width, height;
  bool preview;  // carries a JPEG preview of half the size: the half-size decode takes the preview road
};

// Distinct small files: sizes, byte orders, with and without preview, texts.
std::vector<Sample> Samples() {
  struct Variant {
    uint32_t width, height;
    bool jpeg, flash;
    const char* owner;
  };
  const Variant variants[] = {
      {192, 128, true, false, "Stress One"},  {160, 120, true, true, "Stress Two"},
      {128, 96, false, false, "Stress Three"}, {256, 128, true, false, "Stress Four"},
      {96, 64, true, true, "Stress Five"},    {224, 160, false, true, "Stress Six"},
  };
  std::vector<Sample> samples;
  for (const Variant& v : variants) {
    CrwSpec spec;
    spec.model = "Canon Stress Camera";
    spec.width = v.width;
    spec.height = v.height;
    spec.withJpeg = v.jpeg;
    spec.flash = v.flash;
    spec.owner = v.owner;
    spec.jpegDivisor = 2;
    samples.push_back({v.owner, GenerateCrw(spec), v.width, v.height, v.jpeg});
  }
  return samples;
}

uint64_t Fnv(const void* data, size_t size, uint64_t h = 1469598103934665603ull) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// What one file gave: digests of the two bitmaps and of the metadata list.
struct Outcome {
  std::string failure;  // empty when every call did what it should
  uint64_t full = 0, half = 0, metadata = 0;
  bool operator==(const Outcome& o) const {
    return failure == o.failure && full == o.full && half == o.half && metadata == o.metadata;
  }
};

uint64_t MetadataDigest(IdpMetadataItem* list) {
  uint64_t h = Fnv(nullptr, 0);
  for (IdpMetadataItem* item = list; item; item = item->next) {
    h = Fnv(&item->tag, 8, h);
    const void* value = reinterpret_cast<const void*>(uintptr_t(item->value));
    if (item->type == kTiffAscii && value) h = Fnv(value, std::strlen(static_cast<const char*>(value)), h);
    if (item->type == kTiffRational && value) h = Fnv(value, 8 * item->count, h);
    if (item->type == kTiffShort) h = Fnv(&item->value, 4, h);
  }
  return h;
}

void FreeMetadata(IdpMetadataItem* list) {
  for (IdpMetadataItem* item = list; item; item = item->next)
    if (item->value && item->type != kTiffShort) ::operator delete(reinterpret_cast<void*>(uintptr_t(item->value)));
  ::operator delete(list);
}

// A decode's block checked and digested, then freed.
bool DecodeDigest(KorvidModule& korvid, IdpImage* image, uint32_t width, uint32_t height,
                  uint32_t expectedWidth, uint64_t* digest, std::string* failure) {
  IdpDecodeRequest request = {};
  request.wantedWidth = width;
  request.wantedHeight = height;
  request.one = 1;
  IdpDecodeResult result = {};
  int32_t code = korvid.PageDecode(image, &request, &result);
  HGLOBAL block = reinterpret_cast<HGLOBAL>(result.bitmap);
  if (code != IDP_OK || !block) {
    *failure = "PageDecode " + std::to_string(width) + "x" + std::to_string(height) + " gave " +
               std::to_string(code);
    if (block) GlobalFree(block);
    return false;
  }
  const BITMAPINFOHEADER* h = static_cast<const BITMAPINFOHEADER*>(GlobalLock(block));
  bool ok = h && h->biSize == 40 && h->biBitCount == 24 && h->biWidth > 0 && h->biHeight > 0 &&
            GlobalSize(block) >= 40 + size_t((h->biWidth * 3 + 3) & ~3) * h->biHeight;
  if (ok && uint32_t(h->biWidth) != expectedWidth) {
    *failure = "bitmap " + std::to_string(h->biWidth) + " wide for a request of " + std::to_string(width) +
               ": the other road was taken";
    ok = false;
  }
  if (ok) *digest = Fnv(h, GlobalSize(block));
  else if (failure->empty()) *failure = "malformed bitmap at " + std::to_string(width);
  GlobalUnlock(block);
  GlobalFree(block);
  return ok;
}

// A big-endian CRW is not the plug-in's: refused with a null handle.
const std::vector<uint8_t>& BigEndianCrw() {
  static const std::vector<uint8_t> bytes = [] {
    CrwSpec spec;
    spec.model = "Canon Stress Camera";
    spec.width = 64;
    spec.height = 48;
    spec.order = ByteView::Order::Big;
    return GenerateCrw(spec);
  }();
  return bytes;
}

bool RefusesBigEndian(KorvidModule& korvid) {
  HostFile file;
  file.SetBytes(BigEndianCrw());
  IdpOpenInfo open = file.OpenInfo("IMG_0002.CRW");
  IdpImage* image = reinterpret_cast<IdpImage*>(uintptr_t(1));
  return korvid.OpenImage(&open, &image) == IDP_NOT_MINE && image == nullptr;
}

Outcome RunOne(KorvidModule& korvid, const Sample& sample) {
  Outcome out;
  if (!RefusesBigEndian(korvid)) {
    out.failure = "big-endian file not refused";
    return out;
  }
  HostFile file;
  file.SetBytes(sample.bytes);
  IdpOpenInfo open = file.OpenInfo("IMG_0001.CRW");
  IdpImage* image = nullptr;
  if (korvid.OpenImage(&open, &image) != IDP_OK || !image) {
    out.failure = "open";
    return out;
  }
  IdpImageInfo info = {};
  IdpPageInfo page = {};
  IdpMetadataItem* list = nullptr;
  if (korvid.GetImageInfo(image, &info) != IDP_OK) out.failure = "image information";
  else if (info.width != sample.width || info.height != sample.height) out.failure = "size";
  else if (korvid.GetPageInfo(image, 0, &page) != IDP_OK || page.width != sample.width) out.failure = "page";
  else if (korvid.GetMetadata(image, 0, &list) != IDP_OK || !list) out.failure = "metadata";
  if (list) {
    out.metadata = MetadataDigest(list);
    FreeMetadata(list);
  }
  if (out.failure.empty())
    // Full size: always developed. Half size: the preview at its own size when
    // the file has one (decoding mode 3), else developed at full size.
    DecodeDigest(korvid, image, sample.width, sample.height, sample.width, &out.full, &out.failure) &&
        DecodeDigest(korvid, image, sample.width / 2, sample.height / 2,
                     sample.preview ? sample.width / 2 : sample.width, &out.half, &out.failure);
  korvid.CloseImage(image);
  if (out.failure.empty() && file.Bytes() != sample.bytes) out.failure = "the host's bytes changed";
  return out;
}

// Committed private memory (Wine leaves PrivateUsage at 0 and keeps no peak
// of PagefileUsage, the same figure; the test samples it itself).
size_t PrivateBytes(size_t* peakWorkingSet = nullptr) {
  PROCESS_MEMORY_COUNTERS pmc = {};
  pmc.cb = sizeof pmc;
  GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
  if (peakWorkingSet) *peakWorkingSet = pmc.PeakWorkingSetSize;
  return pmc.PagefileUsage;
}

void RaiseTo(std::atomic<size_t>& peak, size_t value) {
  for (size_t seen = peak.load(); value > seen && !peak.compare_exchange_weak(seen, value);) {
  }
}

}  // namespace

TEST(Stress, EightHostThreadsThousandFiles) {
  const std::vector<Sample> samples = Samples();
  UsePlugInFolderBesideThePlugIn();
  {
    KorvidModule korvid;
    ASSERT_TRUE(korvid.Loaded());
    // A host key of its own: no other test's decoding mode applies (default 3).
    ASSERT_EQ(IDP_OK, korvid.InitHost("Korvid Reliability", "Stress"));

    std::vector<Outcome> expected;
    for (const Sample& s : samples) {
      expected.push_back(RunOne(korvid, s));
      ASSERT_EQ("", expected.back().failure) << s.name << " on its own";
    }
    ASSERT_EQ(0, CountWorkspaces());

    std::atomic<int> next{0}, opened{0}, closed{0}, wrong{0}, leftovers{0};
    std::atomic<size_t> early{0}, middle{0}, late{0}, peak{0};
    std::vector<std::string> firstWrong(kThreads);
    auto worker = [&](int thread) {
      for (int i; (i = next.fetch_add(1)) < kFiles;) {
        const size_t which = size_t(i) % samples.size();
        opened.fetch_add(1);
        Outcome got = RunOne(korvid, samples[which]);
        closed.fetch_add(1);
        if (!(got == expected[which])) {
          if (wrong.fetch_add(1) == 0 || firstWrong[thread].empty())
            firstWrong[thread] = samples[which].name + ": " + (got.failure.empty() ? "different pixels or metadata" : got.failure);
        }
        // Folders seen now belong to images that were open at some moment of the count.
        int closedBefore = closed.load();
        int folders = CountWorkspaces();
        if (folders > opened.load() - closedBefore) leftovers.fetch_add(1);
        // Sampled while all threads still run, so their stacks count every time.
        size_t now = PrivateBytes();
        RaiseTo(peak, now);
        if (i == kFiles / 10) early = now;
        if (i == kFiles / 2) middle = now;
        if (i == kFiles * 95 / 100) late = now;
      }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(worker, t);
    for (std::thread& t : threads) t.join();

    size_t peakWorkingSet = 0;
    PrivateBytes(&peakWorkingSet);
    std::printf("stress: %d files on %d threads; private KB after %d files %u, after %d %u, after %d %u; "
                "peak private %u KB, peak working set %u KB\n",
                kFiles, kThreads, kFiles / 10, unsigned(early >> 10), kFiles / 2, unsigned(middle >> 10),
                kFiles * 95 / 100, unsigned(late >> 10), unsigned(peak >> 10), unsigned(peakWorkingSet >> 10));
    EXPECT_EQ(0, wrong.load());
    for (const std::string& w : firstWrong)
      if (!w.empty()) ADD_FAILURE() << w;
    EXPECT_EQ(0, leftovers.load()) << "a workspace folder outlived its image";
    EXPECT_EQ(0, CountWorkspaces()) << "workspaces left after every image was closed";
    EXPECT_LE(late.load(), middle.load() + kAllowedGrowth) << "memory grew with the number of files";
  }
  EXPECT_FALSE(PathExists(KorvidTempRoot())) << "the temporary root outlived the plug-in";
}
