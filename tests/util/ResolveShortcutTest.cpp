/*
 * Checks ResolveShortcut against files made on the spot: a real shell link, a text file posing as
 * one, a missing file and an Internet shortcut. The fixture starts COM for each test and removes
 * the files afterwards. Output buffers begin as "untouched", so a failure has to show that it
 * emptied them.
 */
#include <gtest/gtest.h>

#include <objbase.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

#include "util/ComPtr.h"
#include "util/ResolveShortcut.h"

namespace {

class Shortcuts : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
  void TearDown() override {
    // Some names are registered without a file ever being made; remove then fails and the result
    // is ignored.
    for (const std::string& f : files_) std::remove(f.c_str());
    CoUninitialize();
  }
  // Notes the path before the file exists, so it is cleaned up even when a later assertion ends
  // the test.
  std::string Temp(const char* name) {
    files_.push_back(::testing::TempDir() + name);
    return files_.back();
  }
  std::vector<std::string> files_;
};

// A real link written by the shell's own IShellLink and IPersistFile.
HRESULT SaveLink(const std::string& link, const std::string& target) {
  ComPtr<IShellLinkA> shellLink;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                shellLink.put());
  if (FAILED(hr)) return hr;
  if (FAILED(hr = shellLink->SetPath(target.c_str()))) return hr;
  ComPtr<IPersistFile> file;
  if (FAILED(hr = shellLink->QueryInterface(IID_IPersistFile, file.put()))) return hr;
  WCHAR wide[MAX_PATH];
  // IPersistFile takes only wide paths. The length of -1 converts the terminator as well.
  MultiByteToWideChar(CP_ACP, 0, link.c_str(), -1, wide, MAX_PATH);
  return file->Save(wide, TRUE);
}

TEST_F(Shortcuts, LinkGivesItsTarget) {
  std::string target = Temp("korvid_link_target.vkx");
  // An empty file is enough, but it has to exist for the pass that resolves the link.
  FILE* f = std::fopen(target.c_str(), "wb");
  ASSERT_NE(nullptr, f);
  std::fclose(f);
  std::string link = Temp("korvid_link.lnk");
  ASSERT_EQ(S_OK, SaveLink(link, target));

  for (bool resolve : {false, true}) {
    char out[kShortcutTargetSize] = "untouched";
    HRESULT hr = ResolveShortcut(nullptr, link.c_str(), out, SLR_NO_UI, resolve, false);
    EXPECT_EQ(S_OK, hr) << "resolve " << resolve;
    // Windows paths ignore case, and the shell may return the name in a different one.
    EXPECT_STRCASEEQ(target.c_str(), out) << "resolve " << resolve;
  }
}

TEST_F(Shortcuts, WhatIsNoLinkGivesAFailureAndAnEmptyTarget) {
  std::string plain = Temp("korvid_not_a_link.lnk");
  FILE* f = std::fopen(plain.c_str(), "wb");
  ASSERT_NE(nullptr, f);
  std::fputs("not a shell link", f);
  std::fclose(f);
  // One path exists with the wrong content, the other does not exist at all; both must end the
  // same way.
  for (const std::string& path : {plain, Temp("korvid_missing.lnk")}) {
    char out[kShortcutTargetSize] = "untouched";
    EXPECT_TRUE(FAILED(ResolveShortcut(nullptr, path.c_str(), out, 0, false, false))) << path;
    EXPECT_STREQ("", out) << path;
  }
}

TEST_F(Shortcuts, InternetShortcutGivesItsUrlWhenAskedFor) {
  std::string url = Temp("korvid_site.url");
  FILE* f = std::fopen(url.c_str(), "wb");
  ASSERT_NE(nullptr, f);
  std::fputs("[InternetShortcut]\r\nURL=http://example.com/korvid\r\n", f);
  std::fclose(f);
  char out[kShortcutTargetSize] = "untouched";
  // Without the last flag a .url file counts as no link, and the target is emptied as for any
  // other failure.
  EXPECT_TRUE(FAILED(ResolveShortcut(nullptr, url.c_str(), out, 0, false, false)));
  EXPECT_STREQ("", out);
  HRESULT hr = ResolveShortcut(nullptr, url.c_str(), out, 0, false, true);
  if (hr == REGDB_E_CLASSNOTREG) GTEST_SKIP() << "no Internet shortcut object here";
  EXPECT_EQ(S_OK, hr);
  EXPECT_STREQ("http://example.com/korvid", out);
}

}  // namespace
