// Faults from outside the plug-in, through its exports: memory running out at
// each allocation of open, staging, metadata and decode (the test copy of the
// plug-in with its allocation countdown); a temporary folder that cannot be
// written; the workspace deleted between staging and decode; a disk that
// fills during the staged write. Each must give the failure code of its
// call, never a crash, leave no workspace behind and leave the host's bytes
// as they were.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/KorvidModule.h"
#include "tests/reliability/KorvidWorkspace.h"
#include "tools/crwgen/CrwGenerator.h"
#include "tools/crwhost/HostFile.h"
#include "tools/crwhost/MetadataList.h"

namespace {

constexpr uint32_t kWidth = 64, kHeight = 48;
// Beyond this many allocations in one road, every k-th is failed so that
// the test stays within a minute; the first ones (open, staging) always.
constexpr long kMaxRuns = 3000;
constexpr long kAlwaysFirst = 600;

std::vector<uint8_t> SmallCrw() {
  CrwSpec spec;
  spec.model = "Canon Fault Camera";
  spec.width = kWidth;
  spec.height = kHeight;
  spec.jpegDivisor = 2;
  return GenerateCrw(spec);
}

std::string FaultPluginPath() { return WindowsPath(KORVID_FAULT_PLUGIN_DIR) + "\\Korvid.vkx"; }

// Loaded again after a test unloaded it.
KorvidModule& FaultPlugin() {
  static std::unique_ptr<KorvidModule> korvid;
  if (!korvid || !korvid->Loaded()) korvid.reset(new KorvidModule(FaultPluginPath()));
  return *korvid;
}

// The test copy's countdown.
struct Countdown {
  explicit Countdown(KorvidModule& korvid)
      : arm(korvid.Bind<void(__cdecl*)(long)>("KorvidTest_FailAllocation")),
        failed(korvid.Bind<long(__cdecl*)()>("KorvidTest_FailedAllocations")),
        seen(korvid.Bind<long(__cdecl*)()>("KorvidTest_Allocations")),
        caller(korvid.Bind<void*(__cdecl*)()>("KorvidTest_FailedCaller")),
        countsGlobalAlloc(korvid.Bind<int(__cdecl*)()>("KorvidTest_CountsGlobalAlloc")) {}
  bool Ready() const {
    return arm && failed && seen && caller && countsGlobalAlloc && countsGlobalAlloc();
  }
  void (*arm)(long);
  long (*failed)();
  long (*seen)();
  void* (*caller)();
  int (*countsGlobalAlloc)();
};

// TMP and TEMP pointed elsewhere for one scope.
class TemporaryFolderOverride {
 public:
  explicit TemporaryFolderOverride(const std::string& folder) {
    Save("TMP", tmp_);
    Save("TEMP", temp_);
    SetEnvironmentVariableA("TMP", folder.c_str());
    SetEnvironmentVariableA("TEMP", folder.c_str());
  }
  ~TemporaryFolderOverride() {
    SetEnvironmentVariableA("TMP", tmp_.empty() ? nullptr : tmp_.c_str());
    SetEnvironmentVariableA("TEMP", temp_.empty() ? nullptr : temp_.c_str());
  }

 private:
  static void Save(const char* name, std::string& value) {
    char buffer[MAX_PATH * 2] = {};
    if (GetEnvironmentVariableA(name, buffer, sizeof buffer)) value = buffer;
  }
  std::string tmp_, temp_;
};

// The codes one road through the exports gave.
struct Road {
  int32_t open = 1, info = 1, metadata = 1, decode = 1, previewDecode = 1;
  uint32_t width = 0, height = 0;
  uint32_t previewWidth = 0;  // of the half-size decode's bitmap
  bool bitmap = false;
};

int32_t Decode(KorvidModule& korvid, IdpImage* image, uint32_t width, uint32_t height, bool* bitmap,
               uint32_t* bitmapWidth = nullptr) {
  IdpDecodeResult result = {};
  int32_t code = korvid.DecodeAt(image, width, height, &result);
  HGLOBAL block = reinterpret_cast<HGLOBAL>(result.bitmap);
  if (bitmap) *bitmap = block != nullptr;
  if (block && bitmapWidth) {
    if (const auto* h = static_cast<const BITMAPINFOHEADER*>(GlobalLock(block))) {
      *bitmapWidth = uint32_t(h->biWidth);
      GlobalUnlock(block);
    }
  }
  if (block) GlobalFree(block);
  return code;
}

// Open, stage, metadata, full-size decode (development road), half-size
// decode (preview road), close; between staging and the decodes `between` runs.
void Trace(const char* step) {
  if (std::getenv("KORVID_FAULT_TRACE")) std::fprintf(stderr, "  %s\n", step);
}

template <typename Between>
Road RunRoad(KorvidModule& korvid, HostFile& file, Between between) {
  Road road;
  Trace("open");
  IdpOpenInfo open = file.OpenInfo("IMG_0001.CRW");
  IdpImage* image = nullptr;
  road.open = korvid.OpenImage(&open, &image);
  if (road.open != IDP_OK) {
    EXPECT_EQ(nullptr, image) << "a refused open hands out no image";
    return road;
  }
  IdpImageInfo info = {};
  Trace("image information");
  road.info = korvid.GetImageInfo(image, &info);
  road.width = info.width;
  road.height = info.height;
  IdpMetadataItem* list = nullptr;
  Trace("metadata");
  road.metadata = korvid.GetMetadata(image, 0, &list);
  if (list) FreeMetadataList(list);
  between();
  Trace("decode");
  road.decode = Decode(korvid, image, kWidth, kHeight, &road.bitmap);
  bool previewBitmap = false;
  road.previewDecode =
      Decode(korvid, image, kWidth / 2, kHeight / 2, &previewBitmap, &road.previewWidth);
  Trace("close");
  korvid.CloseImage(image);
  return road;
}
Road RunRoad(KorvidModule& korvid, HostFile& file) {
  return RunRoad(korvid, file, [] {});
}

class Faults : public ::testing::Test {
 protected:
  void SetUp() override {
    RemoveLeftovers();
    UsePlugInFolderBesideThePlugIn();
    ASSERT_TRUE(FaultPlugin().Loaded()) << "test copy of the plug-in";
    ASSERT_EQ(IDP_OK, FaultPlugin().InitHost("Korvid Reliability", "Faults"));
    bytes_ = SmallCrw();
    file_.SetBytes(bytes_);
  }
  void TearDown() override {
    EXPECT_EQ(bytes_, file_.Bytes()) << "the host's bytes changed";
    EXPECT_EQ(0, CountWorkspaces()) << "a workspace was left behind";
  }
  // Workspaces of an earlier test process that died (the finding it reported).
  static void RemoveLeftovers() {
    std::string root = KorvidTempRoot();
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((root + "\\Temp_Korvid_76543_*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
      std::string folder = root + "\\" + found.cFileName;
      for (const char* name : {"\\Crw_9999.crw", "\\Crw_9999.thumb.jpg"})
        DeleteFileA((folder + name).c_str());
      RemoveDirectoryA(folder.c_str());
    } while (FindNextFileA(h, &found));
    FindClose(h);
  }
  std::vector<uint8_t> bytes_;
  HostFile file_;
};

// What one road under an allocation fault may give: each call its own
// failure code or success, and success throughout when nothing failed.
void CheckRoadUnderFault(const Road& road, bool hit, const std::string& at) {
  ASSERT_TRUE(road.open == IDP_OK || road.open == IDP_NOT_MINE || road.open == IDP_FAILED)
      << at << ": open " << road.open;
  if (road.open == IDP_OK) {
    ASSERT_TRUE(road.info == IDP_OK || road.info == IDP_FAILED) << at << ": info " << road.info;
    ASSERT_TRUE(road.metadata == IDP_OK || road.metadata == IDP_FAILED)
        << at << ": metadata " << road.metadata;
    ASSERT_TRUE(road.decode == IDP_OK || road.decode == IDP_FAILED)
        << at << ": decode " << road.decode;
    ASSERT_TRUE(road.previewDecode == IDP_OK || road.previewDecode == IDP_FAILED)
        << at << ": preview decode " << road.previewDecode;
  }
  if (!hit) {
    EXPECT_EQ(IDP_OK, road.decode) << at << ": nothing failed, yet the road did";
    EXPECT_EQ(IDP_OK, road.previewDecode) << at << ": nothing failed, yet the preview road did";
  }
}

std::string FaultSite(const Countdown& countdown, KorvidModule& korvid, long n, long total) {
  std::string at = "allocation " + std::to_string(n) + " of " + std::to_string(total);
  if (countdown.failed() == 0) return at;
  // Relative to where the plug-in was loaded: name-fault-site.py names it.
  char where[32];
  std::snprintf(where, sizeof where, "0x%08x",
                unsigned(uintptr_t(countdown.caller()) - uintptr_t(korvid.Handle())));
  return at + " (asked for at offset " + where + ")";
}

}  // namespace

// Every allocation of a full road on a plug-in already up: open, staging
// (with the preview probe), metadata, both decodes, close.
TEST_F(Faults, MemoryRunsOutAtEachAllocation) {
  KorvidModule& korvid = FaultPlugin();
  Countdown countdown(korvid);
  ASSERT_TRUE(countdown.Ready()) << "the test copy exports its countdown and counts GlobalAlloc";

  countdown.arm(0);
  RunRoad(korvid, file_);  // brings the plug-in manager up
  countdown.arm(0);
  Road clean = RunRoad(korvid, file_);
  const long total = countdown.seen();
  ASSERT_EQ(IDP_OK, clean.open);
  ASSERT_EQ(IDP_OK, clean.info);
  ASSERT_EQ(kWidth, clean.width);
  ASSERT_EQ(IDP_OK, clean.metadata);
  ASSERT_EQ(IDP_OK, clean.decode);
  ASSERT_EQ(IDP_OK, clean.previewDecode);
  ASSERT_EQ(kWidth / 2, clean.previewWidth) << "the half-size decode takes the preview road";
  ASSERT_GT(total, 10);

  long step = total > kMaxRuns ? (total - kAlwaysFirst) / (kMaxRuns - kAlwaysFirst) + 1 : 1;
  long runs = 0, fired = 0;
  // KORVID_FAULT_TRACE prints each run's steps and failed site;
  // KORVID_FAULT_SKIP=",11,12," leaves those counts out while one is being fixed.
  const bool trace = std::getenv("KORVID_FAULT_TRACE") != nullptr;
  const std::string skip = std::getenv("KORVID_FAULT_SKIP") ? std::getenv("KORVID_FAULT_SKIP") : "";
  for (long n = 1; n <= total + 1; n += n < kAlwaysFirst ? 1 : step) {
    if (skip.find("," + std::to_string(n) + ",") != std::string::npos) continue;
    ++runs;
    if (trace) std::fprintf(stderr, "failing allocation %ld\n", n);
    countdown.arm(n);
    Road road = RunRoad(korvid, file_);
    std::string at = FaultSite(countdown, korvid, n, total);
    fired += countdown.failed() > 0;
    bool hit = countdown.failed() > 0;
    countdown.arm(0);
    CheckRoadUnderFault(road, hit, at);
    ASSERT_EQ(0, CountWorkspaces()) << at << ": workspace left";
    ASSERT_EQ(bytes_, file_.Bytes()) << at;
  }
  std::printf(
      "allocation faults: %ld allocations in one road, %ld runs, %ld with a failed allocation\n",
      total, runs, fired);
}

// The first exception a thread throws in the plug-in, with each allocation
// that throw makes failing in turn, on a thread that never called the
// plug-in: the C++ runtime's record of the thread's exceptions must not be
// one of them (from emulated thread-local storage, its failure ended the
// host process).
TEST_F(Faults, FirstExceptionOnAFreshThread) {
  KorvidModule& korvid = FaultPlugin();
  Countdown countdown(korvid);
  auto throwAndCatch = korvid.Bind<int(__cdecl*)(int)>("KorvidTest_ThrowAndCatch");
  ASSERT_TRUE(countdown.Ready() && throwAndCatch);
  auto onAFreshThread = [&](long n, long* seen, long* failed) {
    int code = 0;
    std::thread([&] {
      countdown.arm(n);
      code = throwAndCatch(7);
      *seen = countdown.seen();
      *failed = countdown.failed();
      countdown.arm(0);
    }).join();
    return code;
  };
  long total = 0, failed = 0;
  // The module's first exception also sets up what every later one shares.
  ASSERT_EQ(7, onAFreshThread(0, &total, &failed));
  ASSERT_EQ(7, onAFreshThread(0, &total, &failed));
  ASSERT_GE(total, 1) << "the exception itself is allocated";
  for (long n = 1; n <= total + 1; ++n) {
    long seen = 0;
    EXPECT_EQ(7, onAFreshThread(n, &seen, &failed)) << "allocation " << n << " failing";
    EXPECT_EQ(n <= total ? 1 : 0, failed) << "allocation " << n;
  }
}

// A temporary folder that cannot hold a folder: a path through a file. With
// KORVID_TEST_READONLY_TMP (a read-only mount, see run-disk-faults.sh) also
// a real read-only folder.
TEST_F(Faults, TemporaryFolderCannotBeWritten) {
  std::vector<std::string> folders;
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  std::string blocker = std::string(temp) + "KorvidNotAFolder.txt";
  HANDLE h = CreateFileA(blocker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  CloseHandle(h);
  folders.push_back(blocker + "\\sub");
  if (const char* ro = std::getenv("KORVID_TEST_READONLY_TMP")) folders.push_back(ro);

  for (const std::string& folder : folders) {
    Road road;
    {
      TemporaryFolderOverride override(folder);
      road = RunRoad(FaultPlugin(), file_);
    }
    EXPECT_EQ(IDP_OK, road.open) << folder;
    EXPECT_EQ(IDP_FAILED, road.info) << folder;
    EXPECT_EQ(IDP_FAILED, road.metadata) << folder;
    EXPECT_NE(IDP_OK, road.decode) << folder << ": a decode of an image that never staged";
  }
  DeleteFileA(blocker.c_str());
}

TEST_F(Faults, WorkspaceDeletedBetweenStagingAndDecode) {
  Road road = RunRoad(FaultPlugin(), file_, [] {
    WIN32_FIND_DATAA found;
    std::string root = KorvidTempRoot();
    HANDLE h = FindFirstFileA((root + "\\Temp_Korvid_76543_*").c_str(), &found);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    std::string workspace = root + "\\" + found.cFileName;
    FindClose(h);
    HANDLE f = FindFirstFileA((workspace + "\\*").c_str(), &found);
    if (f != INVALID_HANDLE_VALUE) {
      do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
          DeleteFileA((workspace + "\\" + found.cFileName).c_str());
      } while (FindNextFileA(f, &found));
      FindClose(f);
    }
    // The folder itself stays: the plug-in holds it while the image is open.
    RemoveDirectoryA(workspace.c_str());
  });
  EXPECT_EQ(IDP_OK, road.info);
  EXPECT_EQ(IDP_OK, road.metadata);
  EXPECT_EQ(IDP_FAILED, road.decode) << "the staged file is gone";
}

// KORVID_TEST_FULL_TMP: a folder on a file system with less room than the
// staged file (run-disk-faults.sh mounts one).
TEST_F(Faults, DiskFillsDuringTheStagedWrite) {
  const char* full = std::getenv("KORVID_TEST_FULL_TMP");
  if (!full) GTEST_SKIP() << "KORVID_TEST_FULL_TMP not set (run-disk-faults.sh sets it)";
  CrwSpec spec;
  spec.model = "Canon Fault Camera";
  spec.width = 640;
  spec.height = 480;
  bytes_ = GenerateCrw(spec);
  file_.SetBytes(bytes_);
  ASSERT_GT(bytes_.size(), 128u << 10) << "more than the 64 KB the script's file system holds";
  Road road;
  {
    TemporaryFolderOverride override(full);
    road = RunRoad(FaultPlugin(), file_);
    std::string root = std::string(full) + "\\Korvid";
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((root + "\\Temp_Korvid_76543_*").c_str(), &found);
    EXPECT_EQ(INVALID_HANDLE_VALUE, h) << "the failed staging left its workspace";
    if (h != INVALID_HANDLE_VALUE) FindClose(h);
  }
  EXPECT_EQ(IDP_OK, road.open);
  EXPECT_EQ(IDP_FAILED, road.info);
  EXPECT_EQ(IDP_FAILED, road.metadata);
  EXPECT_NE(IDP_OK, road.decode);
}

// The same from a freshly loaded plug-in each time, so that the failures
// also fall into initialisation and the plug-in manager's bring-up; after
// each unload the temporary root must be gone.
TEST(FaultsFromLoad, MemoryRunsOutWhileThePlugInComesUp) {
  FaultPlugin().Unload();
  UsePlugInFolderBesideThePlugIn();
  const std::vector<uint8_t> bytes = SmallCrw();
  HostFile file;
  file.SetBytes(bytes);
  auto road = [&](long n, long* total, std::string* at, bool* hit) {
    KorvidModule korvid(FaultPluginPath());
    Countdown countdown(korvid);
    EXPECT_TRUE(korvid.Loaded() && countdown.Ready());
    if (!korvid.Loaded() || !countdown.Ready()) return Road();
    countdown.arm(n);
    IdpInitInfo init = {};
    std::strcpy(init.companyName, "Korvid Reliability");
    std::strcpy(init.productName, "Faults");
    korvid.Init(&init);
    Road r = RunRoad(korvid, file);
    if (total) *total = countdown.seen();
    if (at) *at = FaultSite(countdown, korvid, n, total ? *total : 0);
    if (hit) *hit = countdown.failed() > 0;
    countdown.arm(0);
    return r;
  };
  long total = 0;
  Road clean = road(0, &total, nullptr, nullptr);
  ASSERT_EQ(IDP_OK, clean.previewDecode);
  ASSERT_EQ(kWidth / 2, clean.previewWidth);
  ASSERT_FALSE(PathExists(KorvidTempRoot())) << "the root outlived the plug-in";
  long fired = 0;
  const bool trace = std::getenv("KORVID_FAULT_TRACE") != nullptr;
  for (long n = 1; n <= total + 1; ++n) {
    if (trace) std::fprintf(stderr, "failing allocation %ld after load\n", n);
    std::string at;
    bool hit = false;
    Road r = road(n, nullptr, &at, &hit);
    fired += hit;
    CheckRoadUnderFault(r, hit, at);
    ASSERT_FALSE(PathExists(KorvidTempRoot())) << at << ": the root outlived the plug-in";
    ASSERT_EQ(bytes, file.Bytes()) << at;
  }
  std::printf(
      "allocation faults from load: %ld allocations from IDP_Init to unload, %ld with a failed "
      "allocation\n",
      total, fired);
}
