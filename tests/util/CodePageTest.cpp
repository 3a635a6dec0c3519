/*
 * Checks that the path functions do not take the second byte of a double-byte character for a
 * backslash. One test passes its own lead-byte check for code page 932 and so does not depend on
 * the ANSI code page; the other uses the default check and is skipped unless that page is 932.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "util/FileInfo.h"
#include "util/PathString.h"

namespace {

// "\x95\x5C" is one character of code page 932 whose second byte is 0x5C.
bool Cp932Lead(unsigned char b) { return IsDBCSLeadByteEx(932, b) != 0; }

TEST(CodePage, SystemTablesOfCodePage932) {
  char out[64];
  // The folder's last byte is 0x5C but half of a character, so a separator must still be added.
  ASSERT_TRUE(JoinPath(out, sizeof out, "C:\\\x95\x5C", "f.vkx", Cp932Lead));
  EXPECT_STREQ("C:\\\x95\x5C\\f.vkx", out);
  EXPECT_STREQ("\x95\x5C.txt", GetFileNamePart("C:\\\x95\x5C.txt", Cp932Lead));
}

// Run with the ANSI code page 932 (Wine takes it from LC_ALL=ja_JP.UTF-8).
TEST(CodePage932, DefaultLeadByteTestFollowsTheAnsiCodePage) {
  if (GetACP() != 932) GTEST_SKIP() << "ANSI code page is " << GetACP();
  char out[64];
  ASSERT_TRUE(JoinPath(out, sizeof out, "C:\\\x95\x5C", "f.vkx"));
  EXPECT_STREQ("C:\\\x95\x5C\\f.vkx", out);
  EXPECT_FALSE(EndsWithBackslash("C:\\\x95\x5C"));
  EXPECT_STREQ("\x95\x5C", GetFileNamePart("C:\\d\\\x95\x5C"));

  // The second path must be cut at its last real backslash; a cut at the trailing 0x5C would split
  // the character.
  struct Case {
    const char* path;
    const char* folder;
  } cases[] = {{"C:\\\x95\x5C\\f.txt", "C:\\\x95\x5C"}, {"C:\\d\\\x95\x5C", "C:\\d"}};
  for (const Case& c : cases) {
    char folder[260];
    ASSERT_TRUE(GetFolderPath(c.path, folder, sizeof folder)) << c.path;
    EXPECT_STREQ(c.folder, folder) << c.path;
  }
}

}  // namespace
