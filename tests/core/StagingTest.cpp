// Staging through the real exports: workspace numbering, the staged file,
// image and page information, and clean-up.
#include "tests/core/OpenedCrw.h"

#include <memory>

#include "util/UniqueHandle.h"

namespace {

using Staging = OpenedCrwTest;

// Asking for the image information is what stages the file. scratch takes the answer for callers
// who want just the staging and its result.
int32_t Stage(KorvidModule& korvid, IdpImage* image, IdpImageInfo* info = nullptr) {
  IdpImageInfo scratch = {};
  return korvid.GetImageInfo(image, info ? info : &scratch);
}

struct StageJob {
  KorvidModule* korvid;
  IdpImage* image;
  int32_t result;
};

// The job belongs to the caller and must stay alive until this thread has ended.
DWORD WINAPI RunStageJob(void* p) {
  StageJob* job = static_cast<StageJob*>(p);
  job->result = Stage(*job->korvid, job->image);
  return 0;
}

TEST_F(Staging, ReportsTheImageAndPageOfTheStagedFile) {
  CrwSpec spec = SmallCrw();
  IdpImage* image = Open(spec);
  ASSERT_NE(image, nullptr);
  IdpImageInfo info = {};
  ASSERT_EQ(Stage(korvid, image, &info), IDP_OK);
  EXPECT_EQ(info.flags, 8u);
  EXPECT_EQ(info.formatTag, kCrwFormatTag);
  EXPECT_EQ(info.width, 64u);
  EXPECT_EQ(info.height, 48u);
  EXPECT_EQ(info.bitDepth, 24u);
  EXPECT_EQ(info.channels, 3u);
  EXPECT_EQ(info.pageCount, 1u);

  IdpPageInfo page = {};
  // Pages are numbered from 0, so with one page the number 1 is already out of range.
  EXPECT_EQ(korvid.GetPageInfo(image, 1, &page), IDP_BAD_PAGE);
  ASSERT_EQ(korvid.GetPageInfo(image, 0, &page), IDP_OK);
  EXPECT_EQ(page.flags, 33u);
  EXPECT_EQ(page.width, 64u);
  EXPECT_EQ(page.height, 48u);
  EXPECT_EQ(page.bitDepth, 24u);
  EXPECT_EQ(page.channels, 3u);

  // The staged copy holds the file's bytes unchanged.
  std::string staged = Workspace(0) + "\\Crw_9999.crw";
  HANDLE h = CreateFileA(staged.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // One byte more than the original: a staged copy that is too long then reads back longer and
  // fails the comparison, instead of being cut to a matching length.
  std::vector<uint8_t> back(files.back()->Bytes().size() + 1);
  DWORD read = 0;
  ReadFile(h, back.data(), DWORD(back.size()), &read, nullptr);
  CloseHandle(h);
  back.resize(read);
  EXPECT_EQ(back, files.back()->Bytes());
}

TEST_F(Staging, PageInformationStagesAnUnstagedImage) {
  IdpImage* image = Open(SmallCrw());
  ASSERT_NE(image, nullptr);
  IdpPageInfo page = {};
  // No image information was asked for before, so this call has to stage the file itself.
  ASSERT_EQ(korvid.GetPageInfo(image, 0, &page), IDP_OK);
  EXPECT_EQ(page.width, 64u);
  EXPECT_TRUE(Exists(Workspace(0) + "\\Crw_9999.crw"));
}

TEST_F(Staging, WorkspacesAreNumberedFromTheFirstFreeName) {
  IdpImage* first = Open(SmallCrw());
  IdpImage* second = Open(SmallCrw());
  ASSERT_TRUE(first && second);
  ASSERT_EQ(Stage(korvid, first), IDP_OK);
  ASSERT_EQ(Stage(korvid, second), IDP_OK);
  EXPECT_TRUE(Exists(Workspace(0) + "\\Crw_9999.crw"));
  EXPECT_TRUE(Exists(Workspace(1) + "\\Crw_9999.crw"));

  Close(first);
  EXPECT_FALSE(Exists(Workspace(0)));  // file and folder gone
  // The second image still holds workspace 1 here. The third must take the freed 0, which shows
  // that the search starts again from the lowest number and does not count on.
  IdpImage* third = Open(SmallCrw());
  ASSERT_EQ(Stage(korvid, third), IDP_OK);
  EXPECT_TRUE(Exists(Workspace(0) + "\\Crw_9999.crw"));
  Close(second);
  Close(third);
  EXPECT_FALSE(Exists(Workspace(0)));
  EXPECT_FALSE(Exists(Workspace(1)));
}

TEST_F(Staging, ImagesStagedAtOnceGetWorkspacesOfTheirOwn) {
  constexpr int kImages = 4;
  IdpImage* opened[kImages];
  // The images are opened one by one on this thread, so staging is the one step that runs at the
  // same time.
  for (IdpImage*& image : opened) {
    image = Open(SmallCrw());
    ASSERT_NE(image, nullptr);
  }
  StageJob jobs[kImages];
  HANDLE threads[kImages];
  for (int i = 0; i < kImages; ++i) {
    // A job whose thread stored no result keeps -100 and not some leftover value.
    jobs[i] = {&korvid, opened[i], -100};
    threads[i] = CreateThread(nullptr, 0, RunStageJob, &jobs[i], 0, nullptr);
    ASSERT_NE(threads[i], nullptr);
  }
  // Waiting for all the threads comes before the results are read, and keeps jobs and opened alive
  // as long as a thread uses them.
  WaitForMultipleObjects(kImages, threads, TRUE, INFINITE);
  for (HANDLE t : threads) CloseHandle(t);
  // Which image gets which workspace is left open. What counts is that the four take exactly the
  // names 0 to 3, without sharing one or skipping any.
  for (int i = 0; i < kImages; ++i) {
    EXPECT_EQ(jobs[i].result, IDP_OK) << "image " << i;
    EXPECT_TRUE(Exists(Workspace(i) + "\\Crw_9999.crw")) << "workspace " << i;
  }
  EXPECT_FALSE(Exists(Workspace(kImages)));
}

TEST_F(Staging, TemporaryFolderWithAnsiCharacters) {
  // "kürzel": the temporary folder of a user whose name is not plain ASCII.
  char previous[MAX_PATH] = {};
  // GetTempPath looks at TMP first, so changing it moves the workspaces. The old value is kept for
  // the end of the test.
  DWORD had = GetEnvironmentVariableA("TMP", previous, MAX_PATH);
  // 0xFC is the u with two dots in the Western Windows code page. The hex escape ends by itself,
  // because the r after it is no hex digit.
  const std::string folder = WindowsPath(KORVID_BUILD_DIR) + "\\k\xFCrzel";
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  SetEnvironmentVariableA("TMP", folder.c_str());
  IdpImage* image = Open(SmallCrw());
  IdpImageInfo info = {};
  int32_t result = korvid.GetImageInfo(image, &info);
  // This has to be looked up before Close, which removes the staged file and its folder.
  bool staged = Exists(folder + "\\Korvid\\Temp_Korvid_76543_0\\Crw_9999.crw");
  Close(image);
  // If TMP was not set before, nullptr removes it again. The environment is put back before the
  // results are checked.
  SetEnvironmentVariableA("TMP", had ? previous : nullptr);
  // RemoveDirectory takes empty folders alone, so the inner one goes first.
  RemoveDirectoryA((folder + "\\Korvid").c_str());
  RemoveDirectoryA(folder.c_str());
  EXPECT_EQ(result, IDP_OK);
  EXPECT_TRUE(staged);
  EXPECT_EQ(info.width, 64u);
}

TEST_F(Staging, LeftoverWorkspacesAreSkipped) {
  CreateDirectoryA(KorvidRoot().c_str(), nullptr);
  // An empty folder is enough to make the name count as taken while later names are still free.
  ASSERT_TRUE(CreateDirectoryA(Workspace(0).c_str(), nullptr));
  IdpImage* image = Open(SmallCrw());
  ASSERT_EQ(Stage(korvid, image), IDP_OK);
  EXPECT_TRUE(Exists(Workspace(1) + "\\Crw_9999.crw"));
  EXPECT_FALSE(Exists(Workspace(0) + "\\Crw_9999.crw"));
}

// A workspace folder as a live image of another viewer holds it: open,
// without delete sharing, with a file of its own inside.
class LiveFolder {
 public:
  explicit LiveFolder(int n) : folder_(Workspace(n)), file_(folder_ + "\\theirs.txt") {
    CreateDirectoryA(folder_.c_str(), nullptr);
    // The temporary handle closes at the end of the statement: the file remains, but it is the
    // folder handle below that holds the workspace.
    UniqueHandle(CreateFileA(file_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    // Windows opens a folder this way just with FILE_FLAG_BACKUP_SEMANTICS. Without
    // FILE_SHARE_DELETE, others cannot delete or rename the folder while held_ is open.
    held_.reset(CreateFileA(folder_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  }
  ~LiveFolder() { End(); }
  LiveFolder(const LiveFolder&) = delete;
  LiveFolder& operator=(const LiveFolder&) = delete;

  bool Held() const { return held_.valid(); }
  // Intact means that the viewer's own file is still there and that no image was staged beside it.
  bool Intact() const { return Exists(file_) && !Exists(folder_ + "\\Crw_9999.crw"); }
  // The viewer closes the image: the folder goes.
  void End() {
    // A second call, as from the destructor after an explicit End, must do nothing: by then the
    // name may belong to a newly staged image.
    if (!Held()) return;
    // The handle goes first because it would block the removal, and the file goes before the
    // folder, which must be empty.
    held_.reset();
    DeleteFileA(file_.c_str());
    RemoveDirectoryA(folder_.c_str());
  }

 private:
  // file_ is built from folder_, so folder_ has to be declared first.
  std::string folder_, file_;
  UniqueHandle held_;
};

// A folder a viewer that crashed left: its staged file still inside, held by no one.
void LeaveDeadWorkspace(int n) {
  ASSERT_TRUE(CreateDirectoryA(Workspace(n).c_str(), nullptr)) << n;
  UniqueHandle file(CreateFileA((Workspace(n) + "\\Crw_9999.crw").c_str(), GENERIC_WRITE, 0,
                                nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(file.valid());
  DWORD written = 0;
  // These five bytes let a test tell the leftover from a properly staged file by its size. The
  // handle closes on return, so nothing holds the folder.
  WriteFile(file.get(), "stale", 5, &written, nullptr);
}

TEST_F(Staging, FailsWhenEveryNameIsHeldByALiveImage) {
  CreateDirectoryA(KorvidRoot().c_str(), nullptr);
  std::vector<std::unique_ptr<LiveFolder>> live;
  // The names run from 0 to 100, so 101 live folders leave none free.
  for (int n = 0; n <= 100; ++n) {
    live.emplace_back(new LiveFolder(n));
    ASSERT_TRUE(live.back()->Held()) << n;
  }
  IdpImage* image = Open(SmallCrw());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(Stage(korvid, image), IDP_FAILED);
  for (int n = 0; n <= 100; ++n) EXPECT_TRUE(live[size_t(n)]->Intact()) << n;
  // One of them is closed: the next request stages there.
  live[57]->End();
  EXPECT_EQ(Stage(korvid, image), IDP_OK);
  EXPECT_TRUE(Exists(Workspace(57) + "\\Crw_9999.crw"));
  for (int n = 0; n <= 100; ++n) {
    if (n == 57) continue;
    EXPECT_TRUE(live[size_t(n)]->Intact()) << n;
  }
}

TEST_F(Staging, EveryNameTakenReclaimsTheDeadLeftoversOnly) {
  CreateDirectoryA(KorvidRoot().c_str(), nullptr);
  // Names held by live images, and left by crashed viewers.
  const struct {
    int deadEvery;  // every n-th name dead, the others live; 1: all dead
    int firstDead;
  } cases[] = {{1, 0}, {10, 3}, {101, 100}};
  for (const auto& c : cases) {
    // Declared inside the loop, so the live folders are removed at the end of each round and the
    // next one can create the same names.
    std::vector<std::unique_ptr<LiveFolder>> live;
    for (int n = 0; n <= 100; ++n) {
      if (n % c.deadEvery == c.firstDead % c.deadEvery) {
        LeaveDeadWorkspace(n);
      } else {
        live.emplace_back(new LiveFolder(n));
        ASSERT_TRUE(live.back()->Held()) << n;
      }
    }
    IdpImage* image = Open(SmallCrw());
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(Stage(korvid, image), IDP_OK) << "dead every " << c.deadEvery;
    // The first dead name is the image's, with its own staged file; the
    // other dead ones are gone, and no live one was touched.
    {
      // The block closes this handle before Close(image). It does not share deletion, so leaving
      // it open would keep the staged file from being removed.
      UniqueHandle staged(CreateFileA((Workspace(c.firstDead) + "\\Crw_9999.crw").c_str(),
                                      GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                      nullptr));
      ASSERT_TRUE(staged.valid()) << c.deadEvery;
      // The size is that of the whole picture, not the five bytes of the leftover.
      EXPECT_EQ(GetFileSize(staged.get(), nullptr), files.back()->Bytes().size()) << c.deadEvery;
    }
    // The search starts at the second dead name, as the first now belongs to the image. For {101,
    // 100} there is no second one and the loop does not run.
    for (int n = c.firstDead + c.deadEvery; n <= 100; n += c.deadEvery)
      EXPECT_FALSE(Exists(Workspace(n))) << "dead " << n << ", every " << c.deadEvery;
    for (const auto& folder : live) EXPECT_TRUE(folder->Intact()) << c.deadEvery;
    Close(image);
    EXPECT_FALSE(Exists(Workspace(c.firstDead))) << c.deadEvery;
  }
}

TEST_F(Staging, ClosingAnUnstagedImageTouchesNothing) {
  CreateDirectoryA(KorvidRoot().c_str(), nullptr);
  ASSERT_TRUE(CreateDirectoryA(Workspace(0).c_str(), nullptr));
  IdpImage* image = Open(SmallCrw());
  ASSERT_NE(image, nullptr);
  Close(image);
  // The image was not staged, so Close has no workspace to remove and must leave this folder,
  // which it did not create.
  EXPECT_TRUE(Exists(Workspace(0)));
  EXPECT_FALSE(Exists(Workspace(1)));
}

TEST_F(Staging, NoPictureFailsAndLeavesNothingBehind) {
  // Starts with "I", so it is opened, but it is no CIFF container.
  std::vector<uint8_t> bytes = {'I', 'I', '*', 0, 8, 0, 0, 0};
  bytes.resize(256, 0);
  IdpImage* image = Open(bytes);
  ASSERT_NE(image, nullptr);
  // Repeating both calls shows that a failure is reported again each time and is not taken for a
  // finished staging.
  for (int attempt = 0; attempt < 3; ++attempt) {
    EXPECT_EQ(Stage(korvid, image), IDP_FAILED) << attempt;
    IdpPageInfo page = {};
    EXPECT_EQ(korvid.GetPageInfo(image, 0, &page), IDP_FAILED) << attempt;
  }
  // Failed attempts do not use up workspace names.
  EXPECT_FALSE(Exists(Workspace(0)));
  // The failed image is still open here, yet workspace 0 must be free for the good one.
  IdpImage* good = Open(SmallCrw());
  ASSERT_EQ(Stage(korvid, good), IDP_OK);
  EXPECT_TRUE(Exists(Workspace(0) + "\\Crw_9999.crw"));
}

}  // namespace
