// The development machinery with the SDK stand-in, on generated CRW files
// in a folder of their own.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "develop/DevelopRun.h"
#include "develop/DevelopStream.h"
#include "develop/SdkPictureDeveloper.h"
#include "tests/host/fullsize/GeneratedPicture.h"
#include "tests/host/fullsize/ProgressWatch.h"
#include "tests/host/fullsize/TestWindows.h"

namespace {

// The folder with the generated CRW file and the reference pixels are made once and shared by the
// tests, which must leave both unchanged. The reference comes from DevelopDirectly, not from
// RunDevelopment, so comparing with it shows whether the machinery around the developing alters
// any pixel.
class SdkDevelopment : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new ScratchFolder("KorvidSdkDevelop");
    folder_->Write("Crw_9999.crw", GenerateCrw(Spec600x400()));
    expected_ = new std::vector<uint8_t>(DevelopDirectly(folder_->get()));
  }
  static void TearDownTestSuite() {
    delete folder_;
    delete expected_;
  }
  // A null folder selects the suite's shared one. The size handed over is that of out, so a test
  // sizes the vector before the call: 600 × 400 × 3 = 720,000 bytes for the whole picture.
  int32_t Run(std::vector<uint8_t>& out, const char* folder = nullptr) {
    return RunDevelopment(folder ? folder : folder_->get(), GetModuleHandleA(nullptr), out.data(),
                          uint32_t(out.size()), DevelopFirstPicture);
  }
  static ScratchFolder* folder_;
  static std::vector<uint8_t>* expected_;
};
ScratchFolder* SdkDevelopment::folder_ = nullptr;
std::vector<uint8_t>* SdkDevelopment::expected_ = nullptr;

// OutputDebugStringA raises DBG_PRINTEXCEPTION_C with the text; a vectored
// handler sees it before the system swallows it.
std::vector<std::string>* g_debugLines = nullptr;

// Element 1 of the exception information is the address of the text, hence the check for two
// parameters before it is read. EXCEPTION_CONTINUE_SEARCH lets the system carry on with its own
// handling, so the program that printed the text runs on as usual.
LONG CALLBACK CatchDebugText(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* r = info->ExceptionRecord;
  if (g_debugLines && r->ExceptionCode == DBG_PRINTEXCEPTION_C && r->NumberParameters >= 2)
    g_debugLines->push_back(reinterpret_cast<const char*>(r->ExceptionInformation[1]));
  return EXCEPTION_CONTINUE_SEARCH;
}

class DebugLines {
 public:
  // The list is published before the handler is installed, so the probe can already land in it. If
  // it does not, Observable() is false and the caller has to skip. The probe is then removed, so
  // Said() searches just the later lines.
  DebugLines() {
    g_debugLines = &lines_;
    handler_ = AddVectoredExceptionHandler(1, CatchDebugText);
    OutputDebugStringA("probe");
    observable_ = !lines_.empty();
    lines_.clear();
  }
  // The handler goes first, while lines_ still exists. As the list is reached through one global
  // pointer, two of these objects must not live at the same time.
  ~DebugLines() {
    RemoveVectoredExceptionHandler(handler_);
    g_debugLines = nullptr;
  }
  bool Observable() const { return observable_; }
  bool Said(const char* text) const {
    for (const std::string& line : lines_)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  std::vector<std::string> lines_;
  void* handler_ = nullptr;
  bool observable_ = false;
};

}  // namespace

TEST_F(SdkDevelopment, AFileWithoutAsShotBalanceFallsBackAndSaysSo) {
  for (bool withLevels : {true, false}) {
    SCOPED_TRACE(withLevels ? "with levels" : "without levels");
    ScratchFolder folder("KorvidSdkBalance");
    CrwSpec spec = Spec600x400();
    spec.withLevels = withLevels;
    folder.Write("Crw_9999.crw", GenerateCrw(spec));
    std::vector<uint8_t> out(600 * 400 * 3);
    // Made anew in each pass, so a message from one pass cannot count for the other.
    DebugLines lines;
    if (!lines.Observable()) GTEST_SKIP() << "debugger output cannot be observed here";
    EXPECT_EQ(0, Run(out, folder.get()));
    EXPECT_EQ(!withLevels, lines.Said("no as-shot white balance"));
  }
}

TEST_F(SdkDevelopment, DevelopsTheRawPictureWithTheBarShown) {
  ASSERT_EQ(600u * 400 * 3, expected_->size());
  TestHostWindow host("Oculix", 640, 480);
  ProgressWatch watch;
  // With the 0xEE fill, a run that returns 0 without writing its pixels fails the comparison.
  std::vector<uint8_t> out(600 * 400 * 3, 0xEE);
  EXPECT_EQ(0, Run(out));
  EXPECT_TRUE(out == *expected_) << "the pixels are those the SDK develops";
  EXPECT_EQ(host.get(), watch.barParent);
  EXPECT_GE(watch.steps, 3) << "the first report, at least one of the work, the last";
  EXPECT_FALSE(IsWindow(watch.bar));
}

TEST_F(SdkDevelopment, EscapeCancelsButNotInTheLastReport) {
  TestHostWindow host("Oculix", 640, 480);
  int steps;
  {
    // An uncancelled run finds out how many reports there are; the steps at which Escape is
    // pressed below are derived from that number. The scope ends this watch before the next one
    // starts.
    ProgressWatch count;
    std::vector<uint8_t> out(600 * 400 * 3);
    ASSERT_EQ(0, Run(out));
    steps = count.steps;
  }
  // The first two reports and the last but one, where Escape must still give -11.
  for (int at : {1, 2, steps - 1}) {
    ProgressWatch watch;
    watch.escapeAtStep = at;
    watch.escapeTarget = host.get();
    std::vector<uint8_t> out(600 * 400 * 3, 0xEE);
    EXPECT_EQ(-11, Run(out)) << "Escape at step " << at << " of " << steps;
    // Before the raw data is decoded no row can have been developed.
    if (at <= 2) {
      EXPECT_EQ(std::vector<uint8_t>(out.size(), 0xEE), out);
    }
    EXPECT_FALSE(IsWindow(watch.bar));
  }
  ProgressWatch last;
  last.escapeAtStep = steps;
  last.escapeTarget = host.get();
  std::vector<uint8_t> out(600 * 400 * 3, 0xEE);
  EXPECT_EQ(0, Run(out)) << "Escape in the last report (step " << steps << ")";
  EXPECT_TRUE(out == *expected_);
}

TEST_F(SdkDevelopment, FolderWithoutAPictureFails) {
  ScratchFolder empty("KorvidSdkEmpty");
  std::vector<uint8_t> out(30, 0xEE);
  EXPECT_EQ(-1, Run(out, empty.get()));
  EXPECT_EQ(std::vector<uint8_t>(30, 0xEE), out);

  ScratchFolder broken("KorvidSdkBroken");
  std::vector<uint8_t> bytes = GenerateCrw(Spec600x400());
  bytes.resize(bytes.size() / 3);  // the raw record is cut short
  broken.Write("Crw_9999.crw", bytes);
  EXPECT_EQ(-1, Run(out, broken.get()));
  EXPECT_EQ(std::vector<uint8_t>(30, 0xEE), out);
}
