// crwhost decode as a person runs it: a generated CRW developed into a PNG,
// and Escape (a key-up posted to its Oculix window) cancelling the decode.
#include <windows.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tests/common/TestPaths.h"
#include "tests/host/fullsize/GeneratedPicture.h"

namespace {

// GetTempPathA ends its result with a backslash, so the name is appended without a separator.
std::string TempPath(const char* name) {
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  return std::string(temp) + name;
}

// What one run left behind. The exit code stays 1234 when the process could not be started, so a
// test expecting 0 or 1 fails instead of passing by accident.
struct Finished {
  DWORD exitCode = 1234;
  std::string output;
};

// Runs crwhost with the arguments; onWindow (if given) is called once with
// its Oculix window as soon as that appears.
Finished RunCrwhost(const std::string& arguments, void (*onWindow)(HWND) = nullptr) {
  Finished done;
  std::string outputPath = TempPath("korvid-crwhost-output.txt");
  // The handle must be inheritable, and CreateProcessA must be told to inherit, or the child could
  // not write to the redirected file.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE output = CreateFileA(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                              CREATE_ALWAYS, 0, nullptr);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = output;
  startup.hStdError = output;
  PROCESS_INFORMATION process = {};
  // CreateProcessA takes a writable command line, hence the named string and &command[0]. The
  // program path is quoted in case it contains spaces.
  std::string command = "\"" + BuildPath("bin/crwhost.exe") + "\" " + arguments;
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    CloseHandle(output);
    return done;
  }
  // The child has its own inherited handle, so ours is closed now; the file can then be read and
  // deleted once the child has ended.
  CloseHandle(output);
  bool called = false;
  // Polls every 2 ms to catch the window early in the decode. Without a callback, or after it has
  // run, the loop just waits for the process to end.
  while (WaitForSingleObject(process.hProcess, 2) == WAIT_TIMEOUT) {
    if (!onWindow || called) continue;
    HWND window = FindWindowA("CrwhostViewer", nullptr);
    if (window) onWindow(window), called = true;
  }
  GetExitCodeProcess(process.hProcess, &done.exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  std::ifstream in(outputPath);
  done.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  in.close();
  DeleteFileA(outputPath.c_str());
  return done;
}

// The LPARAM describes a genuine key release: repeat count 1, scan code 1 (Escape), and the two
// top bits set for a key that was down and is going up.
void ReleaseEscape(HWND window) { PostMessageA(window, WM_KEYUP, VK_ESCAPE, LPARAM(0xC0010001u)); }

class Crwhost : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.Write("sample.crw", GenerateCrw(Spec600x400()));
    crw_ = std::string(folder_.get()) + "\\sample.crw";
  }
  // The key name must match the --company argument in the tests, or their settings would stay in
  // the user's registry.
  void TearDown() override { SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\KorvidTest crwhost"); }
  ScratchFolder folder_{"KorvidCrwhost"};
  std::string crw_;
};

}  // namespace

TEST_F(Crwhost, DecodeDevelopsIntoAPng) {
  std::string png = std::string(folder_.get()) + "\\sample.png";
  Finished done = RunCrwhost("--company \"KorvidTest crwhost\" decode \"" + crw_ + "\" \"" + png +
                             "\" --mode 2");
  EXPECT_EQ(0u, done.exitCode) << done.output;
  EXPECT_NE(std::string::npos, done.output.find(": development, 600 x 400, ")) << done.output;
  WIN32_FILE_ATTRIBUTE_DATA attributes;
  ASSERT_TRUE(GetFileAttributesExA(png.c_str(), GetFileExInfoStandard, &attributes)) << png;
  EXPECT_GT(attributes.nFileSizeLow, 1000u);
}

TEST_F(Crwhost, EscapeCancelsTheDecode) {
  std::string png = std::string(folder_.get()) + "\\cancelled.png";
  Finished done = RunCrwhost(
      "--company \"KorvidTest crwhost\" decode \"" + crw_ + "\" \"" + png + "\" --mode 2",
      ReleaseEscape);
  // A cancel has its own text in the output but ends the process with 1, not with the -11 of the
  // decode.
  EXPECT_EQ(1u, done.exitCode) << done.output;
  EXPECT_NE(std::string::npos, done.output.find("sample.crw: cancelled (-11)")) << done.output;
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(png.c_str()))
      << "nothing is written after a cancel";
}
