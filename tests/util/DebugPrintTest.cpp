/*
 * Checks the debug printing functions by catching the text they send to the debugger. The fixture
 * points a global at its own list of lines and installs an exception handler that appends each
 * text to it. It first sends a probe and skips the test if the probe does not arrive.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "util/DebugPrint.h"

namespace {

// OutputDebugStringA raises DBG_PRINTEXCEPTION_C with the text; a vectored
// handler sees it before the system swallows it.
std::vector<std::string>* g_lines = nullptr;

LONG CALLBACK CatchDebugText(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* r = info->ExceptionRecord;
  // The exception carries the length first and the address of the text second, so two parameters
  // must be present.
  if (g_lines && r->ExceptionCode == DBG_PRINTEXCEPTION_C && r->NumberParameters >= 2)
    g_lines->push_back(reinterpret_cast<const char*>(r->ExceptionInformation[1]));
  // Only observes: the search goes on, so the exception is still handled where it would be without
  // this handler.
  return EXCEPTION_CONTINUE_SEARCH;
}

class DebugOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    g_lines = &lines_;
    // The nonzero first argument puts this handler at the front of the chain.
    handler_ = AddVectoredExceptionHandler(1, CatchDebugText);
    OutputDebugStringA("probe");
    if (lines_.empty()) {
      Cleanup();
      GTEST_SKIP() << "debugger output cannot be observed here";
    }
    // Drops the probe, so the tests count only their own lines.
    lines_.clear();
  }
  void TearDown() override { Cleanup(); }
  // Can run twice, since googletest calls TearDown even after SetUp has skipped; the null handler
  // makes the second run harmless. The global must not outlive the fixture, which owns the list.
  void Cleanup() {
    if (handler_) RemoveVectoredExceptionHandler(handler_);
    handler_ = nullptr;
    g_lines = nullptr;
  }
  std::vector<std::string> lines_;
  void* handler_ = nullptr;
};

TEST_F(DebugOutput, PrintsTheFormattedText) {
  DebugPrint("PIM: %s %d\n", "loaded", 42);
  ASSERT_EQ(1u, lines_.size());
  EXPECT_EQ("PIM: loaded 42\n", lines_[0]);
}

TEST_F(DebugOutput, LongTextIsCutAt4095Bytes) {
  // The last 905 bytes are dropped, and the rest still arrives as one line.
  std::string big(5000, 'x');
  DebugPrint("%s", big.c_str());
  ASSERT_EQ(1u, lines_.size());
  EXPECT_EQ(std::string(4095, 'x'), lines_[0]);
}

TEST_F(DebugOutput, LastErrorAddsTheSystemText) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(1, DebugPrintLastError("open %s", "a.vkx"));
  ASSERT_EQ(1u, lines_.size());
  char expected[512];
  // The expected text is asked from the system, so the test holds in any system language.
  ASSERT_NE(0u, FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                               ERROR_FILE_NOT_FOUND, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                               expected, sizeof expected, nullptr));
  EXPECT_EQ(std::string("open a.vkx : ") + expected, lines_[0]);
}

TEST_F(DebugOutput, ErrorWithoutSystemTextSendsNothing) {
  SetLastError(0x2000ABCD);  // customer bit: no system message
  EXPECT_EQ(0, DebugPrintLastError("never %d", 1));
  EXPECT_TRUE(lines_.empty());
}

}  // namespace
