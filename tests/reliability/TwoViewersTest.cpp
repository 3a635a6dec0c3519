// Two viewer processes on one temporary folder (one Wine prefix): one keeps
// the plug-in loaded and develops, the other loads and unloads it again and
// again; and the workspace names used up by leftovers and by live images of
// both processes. The processes are viewer_process.exe; a watchdog ends them
// if they do not finish, so that a deadlock fails the test instead of
// hanging it.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/common/KorvidModule.h"
#include "tests/common/TestPaths.h"
#include "tests/reliability/HostRun.h"
#include "tests/reliability/KorvidWorkspace.h"
#include "tools/crwhost/HostFile.h"

namespace {

constexpr DWORD kWatchdogMs = 300000;

std::string ViewerExe() { return BuildPath("tests/reliability/viewer_process.exe"); }

// A scratch folder of this test's own, outside the plug-in's root.
class Scratch {
 public:
  Scratch() {
    char temp[MAX_PATH + 1] = {};
    GetTempPathA(MAX_PATH, temp);
    path_ = std::string(temp) + "korvid-viewers-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(path_.c_str(), nullptr);
  }
  ~Scratch() {
    for (const char* name : {"expected.txt", "ready", "go"}) DeleteFileA(File(name).c_str());
    RemoveDirectoryA(path_.c_str());
  }
  std::string File(const char* name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};

class Viewer {
 public:
  explicit Viewer(const std::string& arguments) {
    std::string command = "\"" + ViewerExe() + "\" " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    if (CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &info_))
      CloseHandle(info_.hThread);
    else
      info_.hProcess = nullptr;
  }
  ~Viewer() {
    if (!info_.hProcess) return;
    if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT)
      TerminateProcess(info_.hProcess, 99);
    CloseHandle(info_.hProcess);
  }
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  bool Started() const { return info_.hProcess != nullptr; }
  HANDLE Process() const { return info_.hProcess; }
  DWORD ExitCode() const {
    DWORD code = 98;
    GetExitCodeProcess(info_.hProcess, &code);
    return code;
  }

 private:
  PROCESS_INFORMATION info_ = {};
};

// Waits for all of them; false when the watchdog ran out first (they are
// then ended by their destructors).
bool WaitAll(std::vector<Viewer*> viewers, DWORD ms = kWatchdogMs) {
  std::vector<HANDLE> handles;
  for (Viewer* v : viewers) handles.push_back(v->Process());
  return WaitForMultipleObjects(DWORD(handles.size()), handles.data(), TRUE, ms) == WAIT_OBJECT_0;
}

bool WaitForFile(const std::string& path, Viewer& writer) {
  for (DWORD waited = 0; waited < kWatchdogMs; waited += 50) {
    if (PathExists(path)) return true;
    if (WaitForSingleObject(writer.Process(), 50) == WAIT_OBJECT_0) return PathExists(path);
  }
  return false;
}

std::string Workspace(int n) {
  return KorvidTempRoot() + "\\Temp_Korvid_76543_" + std::to_string(n);
}

int CountStagedFiles() {
  int count = 0;
  for (int n = 0; n <= 100; ++n) count += PathExists(Workspace(n) + "\\Crw_9999.crw");
  return count;
}

struct Image {
  HostFile file;
  IdpImage* image = nullptr;
};

int32_t OpenAndStage(KorvidModule& korvid, const Sample& sample, Image& image) {
  image.file.SetBytes(sample.bytes);
  IdpOpenInfo open = image.file.OpenInfo("IMG_0001.CRW");
  if (korvid.OpenImage(&open, &image.image) != IDP_OK || !image.image) return -100;
  IdpImageInfo info = {};
  return korvid.GetImageInfo(image.image, &info);
}

int32_t Stage(KorvidModule& korvid, Image& image) {
  IdpImageInfo info = {};
  return korvid.GetImageInfo(image.image, &info);
}

}  // namespace

TEST(TwoViewers, OneCyclesThePlugInWhileTheOtherDevelops) {
  ASSERT_EQ(0, CountWorkspaces()) << "workspaces left by an earlier test";
  UsePlugInFolderBesideThePlugIn();
  Scratch scratch;
  const std::string expected = scratch.File("expected.txt");
  {
    Viewer lone("lone \"" + expected + "\"");
    ASSERT_TRUE(lone.Started());
    ASSERT_TRUE(WaitAll({&lone})) << "the lone run did not finish";
    ASSERT_EQ(0u, lone.ExitCode());
  }
  Viewer develop("develop \"" + expected + "\" 24");
  Viewer cycle("cycle \"" + expected + "\" 16");
  ASSERT_TRUE(develop.Started());
  ASSERT_TRUE(cycle.Started());
  ASSERT_TRUE(WaitAll({&develop, &cycle})) << "the two viewers did not finish: a deadlock";
  EXPECT_EQ(0u, develop.ExitCode()) << "the developing viewer's results differ from the lone run's";
  EXPECT_EQ(0u, cycle.ExitCode()) << "the cycling viewer's results differ from the lone run's";
  EXPECT_EQ(0, CountWorkspaces()) << "workspaces left after both viewers ended";
  EXPECT_FALSE(PathExists(KorvidTempRoot())) << "the temporary root outlived both viewers";
}

// 30 folders left by a viewer that crashed, 40 images held by another viewer
// and 31 of this one's take all 101 names. Staging then takes back the
// crashed viewer's names, never a live image's; once live images hold every
// name it fails until one is closed, and a viewer that crashes while holding
// images gives its names back to the next staging.
TEST(TwoViewers, EveryNameTakenReclaimsOnlyWhatNoLiveViewerHolds) {
  ASSERT_EQ(0, CountWorkspaces()) << "workspaces left by an earlier test";
  UsePlugInFolderBesideThePlugIn();
  const std::vector<Sample> samples = Samples();
  Scratch scratch;
  CreateDirectoryA(KorvidTempRoot().c_str(), nullptr);
  for (int n = 0; n < 30; ++n) {
    ASSERT_TRUE(CreateDirectoryA(Workspace(n).c_str(), nullptr)) << n;
    std::ofstream(Workspace(n) + "\\Crw_9999.crw") << "left by a crash\n";
  }

  Viewer holder("hold 40 \"" + scratch.File("ready") + "\" \"" + scratch.File("go") + "\"");
  ASSERT_TRUE(holder.Started());
  ASSERT_TRUE(WaitForFile(scratch.File("ready"), holder))
      << "the other viewer did not stage its images";
  {
    KorvidModule korvid;
    ASSERT_TRUE(korvid.Loaded());
    ASSERT_EQ(IDP_OK, korvid.InitHost("Korvid Reliability", "Viewers"));
    std::vector<Image> own(31);
    for (size_t i = 0; i < own.size(); ++i)
      ASSERT_EQ(IDP_OK, OpenAndStage(korvid, samples[i % samples.size()], own[i])) << i;
    ASSERT_EQ(101, CountWorkspaces());
    ASSERT_EQ(101, CountStagedFiles());

    // Every name taken: the 30 dead ones are taken back, the first for this image.
    Image extra;
    EXPECT_EQ(IDP_OK, OpenAndStage(korvid, samples[0], extra));
    EXPECT_EQ(72, CountWorkspaces()) << "the crashed viewer's folders were not all taken back";
    EXPECT_EQ(72, CountStagedFiles());

    // This viewer's images fill the freed names: now live images hold all 101.
    std::vector<Image> more(29);
    for (size_t i = 0; i < more.size(); ++i)
      ASSERT_EQ(IDP_OK, OpenAndStage(korvid, samples[i % samples.size()], more[i])) << i;
    Image another;
    EXPECT_EQ(IDP_FAILED, OpenAndStage(korvid, samples[1], another));
    EXPECT_EQ(101, CountWorkspaces()) << "a failed staging left a folder or took a live one";
    EXPECT_EQ(101, CountStagedFiles()) << "a failed staging wrote a file or took a live one";

    // One of this viewer's images closed: its name is free again.
    korvid.CloseImage(own[5].image);
    own[5].image = nullptr;
    EXPECT_EQ(IDP_OK, Stage(korvid, another));
    Image third;
    EXPECT_EQ(IDP_FAILED, OpenAndStage(korvid, samples[2], third));

    // The other viewer crashes holding its 40 images: the system lets go of
    // their folders, and the next staging takes them back.
    TerminateProcess(holder.Process(), 3);
    ASSERT_TRUE(WaitAll({&holder})) << "the other viewer did not end";
    EXPECT_EQ(101, CountWorkspaces());
    EXPECT_EQ(IDP_OK, Stage(korvid, third));
    EXPECT_EQ(62, CountWorkspaces()) << "the crashed viewer's folders were not all taken back";
    EXPECT_EQ(62, CountStagedFiles());

    for (Image* image : {&extra, &another, &third}) korvid.CloseImage(image->image);
    for (std::vector<Image>* images : {&own, &more})
      for (Image& image : *images)
        if (image.image) korvid.CloseImage(image.image);
  }
  // Closed images and the unload leave nothing.
  EXPECT_EQ(0, CountWorkspaces());
  EXPECT_FALSE(PathExists(KorvidTempRoot()));
}
