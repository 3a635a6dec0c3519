#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "imagelib/FileDataSource.h"

namespace {
std::string WriteTemp(const char* name, const std::vector<uint8_t>& bytes) {
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  const std::string path = std::string(folder) + name;
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(f, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  CloseHandle(f);
  return path;
}
}  // namespace

// Small files are read whole, large ones mapped: either way the view holds
// the file's bytes until Close, and a missing or empty file does not open.
TEST(FileDataSource, ViewHoldsTheFileSmallOrLarge) {
  const struct {
    size_t size;
    const char* name;
  } cases[] = {{1, "korvid_fds_one.bin"},
               {70000, "korvid_fds_small.bin"},
               {(4u << 20) + 1, "korvid_fds_large.bin"}};
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes(c.size);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + i / 251);
    const std::string path = WriteTemp(c.name, bytes);
    {
      FileDataSource source(path.c_str());
      ASSERT_TRUE(source.Open()) << c.name;
      ASSERT_EQ(c.size, source.size()) << c.name;
      EXPECT_EQ(c.size, source.available()) << c.name;
      EXPECT_EQ(0, std::memcmp(bytes.data(), source.view(), c.size)) << c.name;
      source.Close();
      EXPECT_EQ(0u, source.size()) << c.name;
      EXPECT_EQ(nullptr, source.view()) << c.name;
    }
    EXPECT_TRUE(DeleteFileA(path.c_str())) << c.name << ": the file stays deletable";
  }
  const std::string empty = WriteTemp("korvid_fds_empty.bin", {});
  EXPECT_FALSE(FileDataSource(empty.c_str()).Open());
  DeleteFileA(empty.c_str());
  EXPECT_FALSE(FileDataSource((empty + ".missing").c_str()).Open());
}

// Bytes the caller holds stand for the file: the file is not opened (here
// it does not even exist), and the name stays the file's. Held bytes that
// are empty send the source to the file after all.
TEST(FileDataSource, HeldBytesAreTheViewWithoutTheFile) {
  const std::vector<uint8_t> bytes = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3};
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  const std::string path = std::string(folder) + "korvid_fds_held_missing.jpg";
  FileDataSource held(path.c_str(), bytes.data(), uint32_t(bytes.size()));
  ASSERT_TRUE(held.Open());
  EXPECT_EQ(bytes.data(), held.view());
  EXPECT_EQ(bytes.size(), held.size());
  EXPECT_EQ(bytes.size(), held.available());
  int32_t temporary = 1;
  EXPECT_EQ(path, held.GetName(&temporary));
  EXPECT_EQ(0, temporary);
  held.Close();
  EXPECT_EQ(nullptr, held.view());
  ASSERT_TRUE(held.Open()) << "opens again";
  EXPECT_EQ(bytes.data(), held.view());
  EXPECT_FALSE(FileDataSource(path.c_str(), bytes.data(), 0).Open());
}
