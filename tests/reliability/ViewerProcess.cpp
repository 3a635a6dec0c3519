// A viewer process of its own, for the tests that run two at once on one
// temporary folder. Each role loads the real plug-in as the host does:
//   viewer_process lone OUT               each sample on its own; outcomes to OUT
//   viewer_process develop EXPECTED N     plug-in loaded once, 4 threads, N files each
//   viewer_process cycle EXPECTED R       R rounds of load, 4 threads of files, unload
//   viewer_process hold N READY GO        N images staged and held until GO exists
// Exit status 0 when every file gave its lone outcome, 1 when one did not,
// 2 when the role could not run.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/KorvidModule.h"
#include "tests/reliability/HostRun.h"
#include "tools/crwhost/HostFile.h"

namespace {

constexpr int kThreads = 4;

bool InitHost(KorvidModule& korvid) {
  // A host key of its own: no other test's decoding mode applies (default 3).
  return korvid.Loaded() && korvid.InitHost("Korvid Reliability", "Viewers") == IDP_OK;
}

std::vector<Outcome> ReadOutcomes(const char* path) {
  std::vector<Outcome> outcomes;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) outcomes.push_back(Outcome::FromText(line));
  return outcomes;
}

// Files through the plug-in on kThreads threads, each result against the
// file's lone outcome; a mismatch is printed and counted.
int RunThreads(KorvidModule& korvid, const std::vector<Sample>& samples,
               const std::vector<Outcome>& expected, int filesPerThread, const char* role) {
  std::atomic<int> wrong{0};
  auto worker = [&](int thread) {
    for (int i = 0; i < filesPerThread; ++i) {
      size_t which = size_t(thread + i) % samples.size();
      Outcome got = RunOne(korvid, samples[which]);
      if (!(got == expected[which]) && wrong.fetch_add(1) < 5)
        std::fprintf(stderr, "%s: %s gave \"%s\", on its own \"%s\"\n", role,
                     samples[which].name.c_str(), got.Text().c_str(),
                     expected[which].Text().c_str());
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(worker, t);
  for (std::thread& t : threads) t.join();
  return wrong.load();
}

// An image staged at the start and decoded at the end: its workspace has to
// live through everything the other process does in between.
struct HeldImage {
  HostFile file;
  IdpImage* image = nullptr;
};

bool StageHeld(KorvidModule& korvid, const Sample& sample, HeldImage& held) {
  held.file.SetBytes(sample.bytes);
  IdpOpenInfo open = held.file.OpenInfo("HELD.CRW");
  IdpImageInfo info = {};
  return korvid.OpenImage(&open, &held.image) == IDP_OK && held.image &&
         korvid.GetImageInfo(held.image, &info) == IDP_OK;
}

bool DecodesFullSize(KorvidModule& korvid, HeldImage& held, const Sample& sample) {
  IdpDecodeRequest request = {};
  request.wantedWidth = sample.width;
  request.wantedHeight = sample.height;
  request.one = 1;
  IdpDecodeResult result = {};
  int32_t code = korvid.PageDecode(held.image, &request, &result);
  HGLOBAL block = reinterpret_cast<HGLOBAL>(result.bitmap);
  if (block) GlobalFree(block);
  return code == IDP_OK && block;
}

int Lone(const char* out) {
  KorvidModule korvid;
  if (!InitHost(korvid)) return 2;
  std::ofstream file(out);
  for (const Sample& s : Samples()) {
    Outcome o = RunOne(korvid, s);
    if (!o.failure.empty()) {
      std::fprintf(stderr, "lone: %s: %s\n", s.name.c_str(), o.failure.c_str());
      return 1;
    }
    file << o.Text() << "\n";
  }
  return file.good() ? 0 : 2;
}

int Develop(const char* expectedPath, int filesPerThread) {
  std::vector<Sample> samples = Samples();
  std::vector<Outcome> expected = ReadOutcomes(expectedPath);
  if (expected.size() != samples.size()) return 2;
  KorvidModule korvid;
  if (!InitHost(korvid)) return 2;
  std::vector<HeldImage> held(samples.size());
  for (size_t i = 0; i < samples.size(); ++i)
    if (!StageHeld(korvid, samples[i], held[i])) return 2;
  int wrong = RunThreads(korvid, samples, expected, filesPerThread, "develop");
  for (size_t i = 0; i < samples.size(); ++i) {
    if (!DecodesFullSize(korvid, held[i], samples[i])) {
      std::fprintf(stderr, "develop: the image held from the start (%s) no longer decodes\n",
                   samples[i].name.c_str());
      ++wrong;
    }
    korvid.CloseImage(held[i].image);
  }
  return wrong ? 1 : 0;
}

int Cycle(const char* expectedPath, int rounds) {
  std::vector<Sample> samples = Samples();
  std::vector<Outcome> expected = ReadOutcomes(expectedPath);
  if (expected.size() != samples.size()) return 2;
  int wrong = 0;
  for (int r = 0; r < rounds; ++r) {
    KorvidModule korvid;
    if (!InitHost(korvid)) return 2;
    wrong += RunThreads(korvid, samples, expected, 2, "cycle");
  }  // each round ends with the unload's clean-up
  return wrong ? 1 : 0;
}

int Hold(int count, const char* ready, const char* go) {
  std::vector<Sample> samples = Samples();
  KorvidModule korvid;
  if (!InitHost(korvid)) return 2;
  std::vector<HeldImage> held(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    if (!StageHeld(korvid, samples[size_t(i) % samples.size()], held[size_t(i)])) {
      std::fprintf(stderr, "hold: image %d did not stage\n", i);
      return 2;
    }
  std::ofstream(ready) << "staged\n";
  for (int waited = 0; GetFileAttributesA(go) == INVALID_FILE_ATTRIBUTES; waited += 50) {
    if (waited > 300000) return 2;
    Sleep(50);
  }
  int wrong = 0;
  for (int i = 0; i < count; ++i) {
    if (!DecodesFullSize(korvid, held[size_t(i)], samples[size_t(i) % samples.size()])) ++wrong;
    korvid.CloseImage(held[size_t(i)].image);
  }
  return wrong ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  std::string role = argc > 1 ? argv[1] : "";
  if (role == "lone" && argc == 3) return Lone(argv[2]);
  if (role == "develop" && argc == 4) return Develop(argv[2], std::atoi(argv[3]));
  if (role == "cycle" && argc == 4) return Cycle(argv[2], std::atoi(argv[3]));
  if (role == "hold" && argc == 5) return Hold(std::atoi(argv[2]), argv[3], argv[4]);
  std::fprintf(
      stderr,
      "usage: viewer_process lone OUT | develop EXPECTED N | cycle EXPECTED R | hold N READY GO\n");
  return 2;
}
