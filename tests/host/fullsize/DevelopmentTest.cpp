// The development machinery around the SDK: progress bar, message pump,
// Escape, result codes and the copy out of the stream. The SDK's part is a
// stand-in that behaves as the SDK's Develop does towards its stream.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "develop/DevelopRun.h"
#include "develop/DevelopStream.h"
#include "develop/ProgressBarRect.h"
#include "util/SystemMetric.h"
#include "develop/pssdk/psCException.h"
#include "tests/host/fullsize/ProgressWatch.h"
#include "tests/host/fullsize/TestWindows.h"

namespace {

// Sets how the fake development behaves and records what it saw.
struct FakeSdk {
  int reports = 5;               // progress reports between the first and the last
  std::vector<uint8_t> picture;  // what the development writes
  uint32_t failWith = 0;         // a psCException code thrown after the reports
  bool failForeign = false;      // a foreign exception instead
  uint32_t requestFlagsSeen = 0;
  uint32_t streamFlagsSeen = 0;
  int completed = 0;
};
// Global because the development function is passed as a plain function and has no other way to
// reach the test's settings.
FakeSdk g_sdk;

// As the SDK: Progress(0) first, the reports, then a last report whose
// exceptions are ignored; an exception of an earlier report ends the work.
void FakeDevelop(const char*, DevelopStream& stream) {
  g_sdk.requestFlagsSeen = stream.RequestFlags();
  g_sdk.streamFlagsSeen = stream.Flags();
  stream.Open(0);
  stream.Progress(0);
  // Rounded up so the reports cover the whole picture: 7200 bytes in 5 reports are 1440 each. With
  // 148 reports the chunk is 49, so the data runs out early and the last report writes nothing.
  size_t chunk = g_sdk.reports ? (g_sdk.picture.size() + g_sdk.reports - 1) / g_sdk.reports : 0;
  size_t written = 0;
  for (int i = 1; i <= g_sdk.reports; ++i) {
    size_t n = std::min(chunk, g_sdk.picture.size() - written);
    if (n) stream.Write(g_sdk.picture.data() + written, uint32_t(n));
    written += n;
    // Stays between the first 0 and the last 100: five reports give 16, 33, 50, 66 and 83.
    stream.Progress(uint16_t(i * 100 / (g_sdk.reports + 1)));
  }
  // Reached with data left only when there are no reports, since the loop then writes nothing.
  if (written < g_sdk.picture.size())
    stream.Write(g_sdk.picture.data() + written, uint32_t(g_sdk.picture.size() - written));
  // Thrown outside the try below, so it reaches RunDevelopment after the picture has already been
  // written.
  if (g_sdk.failWith) throw psCException(g_sdk.failWith, __FILE__, __LINE__);
  if (g_sdk.failForeign) throw std::runtime_error("foreign");
  try {
    stream.Progress(100);
  } catch (...) {
  }
  // Not reached when an earlier report or a preset failure throws, so it counts the developments
  // that ran to their end.
  ++g_sdk.completed;
}

// Neighbouring bytes differ (1, 8, 15, ...), so a copy shifted by a few bytes does not compare
// equal.
std::vector<uint8_t> Picture(size_t bytes) {
  std::vector<uint8_t> p(bytes);
  for (size_t i = 0; i < bytes; ++i) p[i] = uint8_t(i * 7 + 1);
  return p;
}

class Development : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings outlive a test, so each one starts from the defaults.
    g_sdk = FakeSdk();
    g_sdk.picture = Picture(60 * 40 * 3);
  }
  // The size of out is the number of bytes asked for. The path is never opened, because
  // FakeDevelop ignores it.
  int32_t Run(std::vector<uint8_t>& out) {
    return RunDevelopment("C:\\unused", GetModuleHandleA(nullptr), out.data(), uint32_t(out.size()),
                          FakeDevelop);
  }
  static int ProgressBarsUnder(HWND parent) {
    int count = 0;
    // Each search resumes after the window found last; the null at the start means the first
    // child.
    for (HWND w = FindWindowExA(parent, nullptr, PROGRESS_CLASSA, nullptr); w;
         w = FindWindowExA(parent, w, PROGRESS_CLASSA, nullptr))
      ++count;
    return count;
  }
};

}  // namespace

TEST_F(Development, BarAppearsInTheOculixWindowAndIsGoneAfterwards) {
  TestHostWindow host("Oculix - photo.crw", 500, 300);
  // The bar goes into the foreground window, so without this the checks below would fail for a
  // reason unrelated to the bar.
  ASSERT_EQ(host.get(), GetForegroundWindow()) << "the test window must be in front";
  ProgressWatch watch;
  // Filled with 0xEE so that bytes the copy did not reach would show.
  std::vector<uint8_t> out(g_sdk.picture.size(), 0xEE);
  EXPECT_EQ(0, Run(out));
  EXPECT_EQ(g_sdk.picture, out);

  ASSERT_NE(nullptr, watch.bar);
  EXPECT_EQ(host.get(), watch.barParent);
  EXPECT_TRUE(watch.barVisible);
  EXPECT_STREQ("msctls_progress32", watch.barClass);
  ProgressBarRect expected = ComputeProgressBarRect(500, 300, SystemMetric(SM_CYVSCROLL));
  EXPECT_EQ(expected.x, watch.barRect.left);
  EXPECT_EQ(expected.y, watch.barRect.top);
  EXPECT_EQ(expected.x + expected.width, watch.barRect.right);
  EXPECT_EQ(300, watch.barRect.bottom);
  EXPECT_EQ(GetSystemMetrics(SM_CYVSCROLL), watch.barRect.bottom - watch.barRect.top);
  // Five reports plus the first and the last make 7 steps.
  EXPECT_EQ(g_sdk.reports + 2, watch.steps) << "one step per progress report";

  EXPECT_FALSE(IsWindow(watch.bar));
  EXPECT_EQ(0, ProgressBarsUnder(host.get()));
}

TEST_F(Development, AsksForPixelsOnTheCallingThread) {
  std::vector<uint8_t> out(g_sdk.picture.size());
  EXPECT_EQ(0, Run(out));
  // The request flags carry more than the kind of data, so only the bits under the mask are
  // compared.
  EXPECT_EQ(uint32_t(pslImageStream::kPixels),
            g_sdk.requestFlagsSeen & pslImageStream::kRequestMask);
  EXPECT_EQ(0u, g_sdk.streamFlagsSeen & pslStream::kAsynchronous);
}

TEST_F(Development, EscapeDuringDevelopmentCancels) {
  TestHostWindow host("Oculix", 400, 200);
  // Step 1 is Progress(0), steps 2 and 4 are reports within the work. All come before the last
  // report, where an exception would be swallowed.
  for (int step : {1, 2, 4}) {
    SCOPED_TRACE(step);
    ProgressWatch watch;
    watch.escapeAtStep = step;
    watch.escapeTarget = host.get();
    std::vector<uint8_t> out(g_sdk.picture.size(), 0xEE);
    EXPECT_EQ(-11, Run(out));
    EXPECT_EQ(step, watch.steps) << "the report that saw Escape was the last";
    EXPECT_FALSE(IsWindow(watch.bar));
    EXPECT_EQ(0, ProgressBarsUnder(host.get()));
  }
  // The cancel left the fake as an exception in all three runs, so none reached its end.
  EXPECT_EQ(0, g_sdk.completed);
}

TEST_F(Development, EscapeInTheLastReportStillDelivers) {
  TestHostWindow host("Oculix", 400, 200);
  ProgressWatch watch;
  // Step 7 of 7. The fake swallows this report's exception and completes, so the result is 0 and
  // the picture is whole.
  watch.escapeAtStep = g_sdk.reports + 2;
  watch.escapeTarget = host.get();
  std::vector<uint8_t> out(g_sdk.picture.size());
  EXPECT_EQ(0, Run(out));
  EXPECT_EQ(g_sdk.picture, out);
}

TEST_F(Development, NoBarWhenTheForegroundWindowIsNotOculix) {
  TestHostWindow other("Notepad - oculix.txt", 400, 200);  // the match is case-sensitive
  ASSERT_EQ(other.get(), GetForegroundWindow());
  ProgressWatch watch;
  std::vector<uint8_t> out(g_sdk.picture.size());
  EXPECT_EQ(0, Run(out));
  EXPECT_EQ(0, watch.steps);
  EXPECT_EQ(g_sdk.picture, out);

  // The key-up already waits in the queue when the run starts, so the message pump finds it
  // although no bar exists.
  PostEscapeUp(other.get());  // still cancels without a bar
  EXPECT_EQ(-11, Run(out));
  EXPECT_EQ(0, ProgressBarsUnder(other.get()));
}

TEST_F(Development, FailuresOtherThanCancelGiveMinusOne) {
  // The low part of the code decides: 0x5000005 and 0x80000005 both count as a cancel, while
  // 0x5000023 shares its upper part with the first and is still a plain failure.
  struct Case {
    uint32_t code;
    bool foreign;
    int32_t expected;
  } cases[] = {
      {0x3000063, false, -1},                             // invalid index
      {0x5000023, false, -1},   {0x5000005, false, -11},  // "cancelled" from any component
      {0x80000005, false, -11}, {0, true, -1},
  };
  for (const Case& c : cases) {
    // Both settings are written for each case, because g_sdk keeps its values between runs in one
    // test.
    g_sdk.failWith = c.code;
    g_sdk.failForeign = c.foreign;
    std::vector<uint8_t> out(g_sdk.picture.size(), 0xEE);
    EXPECT_EQ(c.expected, Run(out)) << std::hex << "code 0x" << c.code;
  }
}

TEST_F(Development, CopiesNoMoreThanTheStreamHolds) {
  // The stream holds 100 bytes and 300 are asked for: the run still succeeds, and the 200 bytes
  // after the picture keep their fill.
  g_sdk.picture = Picture(100);
  std::vector<uint8_t> out(300, 0xEE);
  EXPECT_EQ(0, Run(out));
  EXPECT_TRUE(std::equal(g_sdk.picture.begin(), g_sdk.picture.end(), out.begin()));
  EXPECT_EQ(std::vector<uint8_t>(200, 0xEE), std::vector<uint8_t>(out.begin() + 100, out.end()));

  g_sdk.picture = Picture(400);  // longer than asked: exactly size bytes
  std::vector<uint8_t> shorter(300, 0xEE);
  EXPECT_EQ(0, Run(shorter));
  EXPECT_TRUE(std::equal(shorter.begin(), shorter.end(), g_sdk.picture.begin()));
}

TEST_F(Development, BarWrapsAfterAHundredSteps) {
  TestHostWindow host("Oculix", 400, 200);
  ProgressWatch watch;
  g_sdk.reports = 148;  // with the first and last: 150 steps
  std::vector<uint8_t> out(g_sdk.picture.size());
  EXPECT_EQ(0, Run(out));
  EXPECT_EQ(150, watch.steps);
  // 150 steps would pass the end of a range of 100, so the position must have started again from
  // the bottom.
  EXPECT_LT(watch.lastPosition, 100);
  EXPECT_GE(watch.lastPosition, 0);
}

TEST_F(Development, PumpDispatchesTenMessagesPerReport) {
  TestHostWindow host("Oculix", 400, 200);
  g_sdk.reports = 1;  // three reports in all
  // More messages than one run may dispatch: three reports at ten each take 30 of the 45, which
  // leaves 15 queued.
  for (int i = 0; i < 45; ++i) PostMessageA(host.get(), TestHostWindow::kCountedMessage, 0, 0);
  std::vector<uint8_t> out(g_sdk.picture.size());
  EXPECT_EQ(0, Run(out));
  EXPECT_EQ(30, host.CountedMessages());
  PumpMessages(10);
  EXPECT_EQ(45, host.CountedMessages());
}

// The user ended the work: the development is cancelled, and the quit goes
// back to the host's own loop once, after the development.
TEST_F(Development, QuitCancelsAndIsPostedOnceAfterwards) {
  TestHostWindow host("Oculix", 400, 200);
  // Posted before the run so that the pump meets it during the development. The exit code 3 must
  // survive the trip back to the queue.
  PostQuitMessage(3);
  std::vector<uint8_t> out(g_sdk.picture.size());
  EXPECT_EQ(-11, Run(out));
  MSG message;
  ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(3u, message.wParam);
  EXPECT_FALSE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "posted once";
}

TEST(SystemMetric, AnswersLikeGetSystemMetrics) {
  for (int index : {SM_CXSCREEN, SM_CYVSCROLL, SM_XVIRTUALSCREEN, SM_CXVIRTUALSCREEN,
                    SM_CYVIRTUALSCREEN, SM_CMONITORS})
    EXPECT_EQ(GetSystemMetrics(index), SystemMetric(index)) << "index " << index;
}

TEST(SystemMetric, SingleMonitorAnswers) {
  // Answers 1000 + index for everything but the screen size, so a value passed straight through is
  // easy to tell from a substituted one.
  auto fake = [](int index) {
    return index == SM_CXSCREEN ? 800 : index == SM_CYSCREEN ? 600 : 1000 + index;
  };
  // Indexes 76 to 81 describe the virtual screen and the monitors. On a single monitor the origin
  // is 0, 0, the size is the screen's (78 gives 800, not 1078) and the last two are 1; other
  // indexes pass through.
  struct Case {
    int index, expected;
  } cases[] = {{76, 0},
               {77, 0},
               {78, 800},
               {79, 600},
               {80, 1},
               {81, 1},
               {SM_CYVSCROLL, 1000 + SM_CYVSCROLL}};
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, SingleMonitorMetric(c.index, fake)) << "index " << c.index;
}
