/*
 * Checks file times and sizes, folder names and version resources against the real system:
 * temporary files, the current directory and this program's own version resource, which must hold
 * the numbers expected below. Success is reported differently: the file and folder functions
 * return nonzero, while the version getters return 0.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "util/FileInfo.h"
#include "util/VersionInfo.h"

namespace {

// Writes in binary mode, so the file's size is the length of the text. The caller removes the
// file.
std::string TempFile(const char* name, const char* content) {
  std::string path = ::testing::TempDir() + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  EXPECT_NE(nullptr, f) << path;
  if (f) {
    std::fputs(content, f);
    std::fclose(f);
  }
  return path;
}

TEST(GetFileTimeAndSize, ReportsTimeAndSizeOfAnExistingFile) {
  std::string path = TempFile("korvid_filetime.txt", "12345");
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  FILETIME written = {};
  uint64_t size = 0;
  ASSERT_EQ(1, GetFileTimeAndSize(path.c_str(), &written, &size));
  EXPECT_EQ(5u, size);
  ULARGE_INTEGER a, b;
  a.LowPart = written.dwLowDateTime, a.HighPart = written.dwHighDateTime;
  b.LowPart = now.dwLowDateTime, b.HighPart = now.dwHighDateTime;
  // FILETIME counts units of 100 ns, so the limit is 600 seconds. The smaller time is taken from
  // the larger because an unsigned difference would otherwise wrap around.
  EXPECT_LT(a.QuadPart > b.QuadPart ? a.QuadPart - b.QuadPart : b.QuadPart - a.QuadPart,
            600ull * 10000000ull);
  // Both outputs are optional.
  EXPECT_EQ(1, GetFileTimeAndSize(path.c_str(), nullptr, nullptr));
  // Another writer holding the file open does not stop it.
  FILE* open = std::fopen(path.c_str(), "ab");
  EXPECT_EQ(1, GetFileTimeAndSize(path.c_str(), nullptr, &size));
  std::fclose(open);
  std::remove(path.c_str());
  EXPECT_EQ(0, GetFileTimeAndSize(path.c_str(), &written, &size));
}

TEST(GetFolderPath, CutsBeforeTheFileName) {
  // The root keeps its backslash, since "C:" alone would mean the current directory of the drive.
  // A path that ends in a backslash has no file name and comes back whole. Dots are resolved
  // before the cut: the last path becomes C:\a\b.txt and then C:\a.
  struct Case {
    const char* path;
    const char* folder;
  } cases[] = {
      {"C:\\a\\b.txt", "C:\\a"},
      {"C:\\b.txt", "C:\\"},
      {"C:\\a\\", "C:\\a\\"},
      {"C:\\a\\.\\c\\..\\b.txt", "C:\\a"},
  };
  for (const Case& c : cases) {
    char out[260] = "untouched";
    EXPECT_TRUE(GetFolderPath(c.path, out, sizeof out)) << c.path;
    EXPECT_STREQ(c.folder, out) << c.path;
  }
  char current[MAX_PATH];
  ASSERT_NE(0u, GetCurrentDirectoryA(sizeof current, current));
  char out[260];
  // A relative name is resolved against the current directory first.
  ASSERT_TRUE(GetFolderPath("relative.txt", out, sizeof out));
  EXPECT_STREQ(current, out);
}

TEST(GetFolderPath, FullPathOf256BytesOrMoreFails) {
  // 3 + 300 + 6 = 309 bytes. The failure must also empty the output, which the prefilled text
  // makes visible.
  std::string longPath = "C:\\" + std::string(300, 'd') + "\\f.txt";
  char out[260] = "untouched";
  EXPECT_FALSE(GetFolderPath(longPath.c_str(), out, sizeof out));
  EXPECT_STREQ("", out);
  // The folder C:\abc needs seven bytes with its NUL; four are given.
  char tiny[4];
  EXPECT_FALSE(GetFolderPath("C:\\abc\\d", tiny, sizeof tiny));
}

TEST(VersionInfo, ReadsTheFixedInformationOfAModule) {
  VersionInfo info(static_cast<HMODULE>(nullptr));  // this test program
  ASSERT_EQ(VersionInfo::kRead, info.GetStatus());
  uint32_t v[4] = {};
  EXPECT_EQ(0, info.GetFileVersion(&v[0], &v[1], &v[2], &v[3]));
  EXPECT_EQ(1u, v[0]);
  EXPECT_EQ(2u, v[1]);
  EXPECT_EQ(3u, v[2]);
  EXPECT_EQ(4u, v[3]);
  EXPECT_EQ(0, info.GetProductVersion(&v[0], &v[1], &v[2], &v[3]));
  EXPECT_EQ(5u, v[0]);
  EXPECT_EQ(6u, v[1]);
  // Each version part has 16 bits, so 70000 comes back as 70000 - 65536 = 4464.
  EXPECT_EQ(70000u & 0xFFFF, v[2]);
  EXPECT_EQ(8u, v[3]);
  // The signature Windows defines for the fixed version information.
  EXPECT_EQ(0xFEEF04BDu, info.FixedInfo().dwSignature);
}

TEST(VersionInfo, StatusesOfWhatHasNoVersion) {
  std::string plain = TempFile("korvid_noversion.txt", "no resources here");
  VersionInfo none(plain.c_str());
  EXPECT_EQ(VersionInfo::kNoVersionResource, none.GetStatus());
  // Marker values: a failing getter must leave its outputs as they were.
  uint32_t v[4] = {11, 12, 13, 14};
  EXPECT_EQ(1, none.GetProductVersion(&v[0], &v[1], &v[2], &v[3]));
  EXPECT_EQ(1, none.GetFileVersion(&v[0], &v[1], &v[2], &v[3]));
  EXPECT_EQ(11u, v[0]);
  EXPECT_EQ(14u, v[3]);
  std::remove(plain.c_str());

  VersionInfo missing("C:\\no\\such\\module.dll");
  // A file that does not exist gets the same status as one without a version resource.
  EXPECT_EQ(VersionInfo::kNoVersionResource, missing.GetStatus());

  // 0x10 is not the address of a loaded module, so no file name can be found for it; this has a
  // status of its own.
  VersionInfo noName(reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x10)));
  EXPECT_EQ(VersionInfo::kNoModuleName, noName.GetStatus());
  EXPECT_EQ(1, noName.GetFileVersion(&v[0], &v[1], &v[2], &v[3]));
}

}  // namespace
