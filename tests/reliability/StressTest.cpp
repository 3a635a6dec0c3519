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
#include "tests/reliability/HostRun.h"
#include "tests/reliability/KorvidWorkspace.h"

namespace {

constexpr int kThreads = 8;
// KORVID_STRESS_FILES runs longer, to look at a memory trend.
const int kFiles =
    std::getenv("KORVID_STRESS_FILES") ? std::atoi(std::getenv("KORVID_STRESS_FILES")) : 1000;
// Growth allowed from the middle of the run to its end: far below what
// keeping one picture or one file copy per image would cost (see Samples).
constexpr size_t kAllowedGrowth = 6u << 20;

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
            firstWrong[thread] =
                samples[which].name + ": " +
                (got.failure.empty() ? "different pixels or metadata" : got.failure);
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
    std::printf(
        "stress: %d files on %d threads; private KB after %d files %u, after %d %u, after %d %u; "
        "peak private %u KB, peak working set %u KB\n",
        kFiles, kThreads, kFiles / 10, unsigned(early >> 10), kFiles / 2, unsigned(middle >> 10),
        kFiles * 95 / 100, unsigned(late >> 10), unsigned(peak >> 10),
        unsigned(peakWorkingSet >> 10));
    EXPECT_EQ(0, wrong.load());
    for (const std::string& w : firstWrong)
      if (!w.empty()) ADD_FAILURE() << w;
    EXPECT_EQ(0, leftovers.load()) << "a workspace folder outlived its image";
    EXPECT_EQ(0, CountWorkspaces()) << "workspaces left after every image was closed";
    EXPECT_LE(late.load(), middle.load() + kAllowedGrowth)
        << "memory grew with the number of files";
  }
  EXPECT_FALSE(PathExists(KorvidTempRoot())) << "the temporary root outlived the plug-in";
}
