/*
 * Pins the path helpers down on fixed byte strings. Where separators matter, the lead-byte
 * predicate is passed in, so the results do not depend on the code page of the machine. The same
 * bytes are run as Shift-JIS and as single bytes to show that 0x5C separates folders only when it
 * is not the second half of a character.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "util/PathString.h"

namespace {

// Shift-JIS (code page 932) lead bytes. "\x95\x5C" is one character whose
// second byte is 0x5C, the backslash.
bool ShiftJisLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool SingleByte(unsigned char) { return false; }

// The buffer starts with a known text, so a join that writes nothing comes back as "untouched" and
// not as random stack bytes. The return value of JoinPath is dropped here; the tests that need it
// call JoinPath themselves.
std::string Join(const char* folder, const char* name, LeadByteTest lead = SingleByte) {
  char out[260];
  std::strcpy(out, "untouched");
  JoinPath(out, sizeof out, folder, name, lead);
  return out;
}

TEST(JoinPath, PutsOneBackslashBetweenFolderAndName) {
  // An empty name and a null name differ: "C:\\dir\\" loses its last backslash with "" but keeps
  // it with null. An empty folder adds no separator and also drops a leading one from the name.
  struct Case {
    const char* folder;
    const char* name;
    const char* joined;
  } cases[] = {
      {"C:\\dir", "x.vkx", "C:\\dir\\x.vkx"},
      {"C:\\dir\\", "\\x.vkx", "C:\\dir\\x.vkx"},
      {"C:\\dir\\", "x.vkx", "C:\\dir\\x.vkx"},
      {"C:\\dir", "\\x.vkx", "C:\\dir\\x.vkx"},
      {"C:\\dir\\", "", "C:\\dir"},
      {"C:\\dir", "", "C:\\dir"},
      {"C:\\dir\\", nullptr, "C:\\dir\\"},
      {"", "x.vkx", "x.vkx"},
      {"", "\\x.vkx", "x.vkx"},
      {"", "", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.joined, Join(c.folder, c.name))
        << "folder [" << c.folder << "] name [" << (c.name ? c.name : "null") << "]";
}

TEST(JoinPath, TrailByte5CIsNoBackslash) {
  const char* folder = "C:\\\x95\x5C";  // C:\ + one double-byte character
  EXPECT_EQ("C:\\\x95\x5C\\x", Join(folder, "x", ShiftJisLead));
  EXPECT_EQ("C:\\\x95\x5C", Join(folder, "", ShiftJisLead));
  // Read as single bytes the same folder ends in a backslash.
  EXPECT_EQ("C:\\\x95\x5Cx", Join(folder, "x", SingleByte));
  // Here the cut falls inside the double-byte character and leaves a lone 0x95, which is what a
  // wrong predicate costs.
  EXPECT_EQ("C:\\\x95", Join(folder, "", SingleByte));
  // A real backslash after the character is one.
  EXPECT_EQ("C:\\\x95\x5C\\x", Join("C:\\\x95\x5C\\", "x", ShiftJisLead));
}

TEST(JoinPath, NothingWithoutDestinationOrFolder) {
  // A missing folder must leave the old text alone, unlike a result that is too long, which
  // empties the destination.
  char out[8] = "keep";
  EXPECT_FALSE(JoinPath(out, sizeof out, nullptr, "x", SingleByte));
  EXPECT_STREQ("keep", out);
  EXPECT_FALSE(JoinPath(nullptr, 8, "C:\\", "x", SingleByte));
}

TEST(JoinPath, ResultThatDoesNotFitLeavesAnEmptyDestination) {
  char out[8];
  EXPECT_TRUE(JoinPath(out, sizeof out, "C:\\d", "xy", SingleByte));  // 7 bytes + NUL
  EXPECT_STREQ("C:\\d\\xy", out);
  // "C:\\d\\xyz" takes 8 bytes plus the NUL, one more than the buffer has. The text left by the
  // call before proves that the failure clears it.
  EXPECT_FALSE(JoinPath(out, sizeof out, "C:\\d", "xyz", SingleByte));
  EXPECT_STREQ("", out);
}

TEST(EndsWithBackslash, LooksAtTheLastCharacter) {
  EXPECT_TRUE(EndsWithBackslash("C:\\", SingleByte));
  EXPECT_FALSE(EndsWithBackslash("", SingleByte));
  // The last byte alone cannot decide, because 0x5C may belong to the lead byte before it.
  EXPECT_FALSE(EndsWithBackslash("\x95\x5C", ShiftJisLead));
  EXPECT_TRUE(EndsWithBackslash("\x95\x5C\\", ShiftJisLead));
  // A lead byte pair before: the next 0x5C is a character of its own.
  EXPECT_TRUE(EndsWithBackslash("\x95\x41\x5C", ShiftJisLead));
  // A lead byte at the very end stands alone.
  EXPECT_FALSE(EndsWithBackslash("a\\\x95", ShiftJisLead));
}

TEST(GetFileNamePart, AfterLastBackslashElseColon) {
  struct Case {
    const char* path;
    const char* part;
    LeadByteTest lead;
  } cases[] = {
      {"C:\\a\\b.txt", "b.txt", SingleByte},    {"C:b.txt", "b.txt", SingleByte},
      {"b.txt", "b.txt", SingleByte},           {"C:\\a\\", "", SingleByte},
      {"C:\\a:b\\c", "c", SingleByte},          {"C:\\\x95\x5C.txt", "\x95\x5C.txt", ShiftJisLead},
      {"C:\\\x95\x5C.txt", ".txt", SingleByte},
  };
  // The colon counts only when there is no backslash: "C:\\a:b\\c" gives "c", not "b\\c".
  for (const Case& c : cases) EXPECT_STREQ(c.part, GetFileNamePart(c.path, c.lead)) << c.path;
}

TEST(CutFileNamePart, KeepsTheDriveRootAndFoldersEndingInBackslash) {
  struct Case {
    const char* path;
    const char* folder;
    LeadByteTest lead;
  } cases[] = {
      {"C:\\a\\b.txt", "C:\\a", SingleByte},
      {"C:\\b.txt", "C:\\", SingleByte},
      {"C:\\a\\", "C:\\a\\", SingleByte},
      {"\\\\server\\share\\f", "\\\\server\\share", SingleByte},
      {"C:\\\x95\x5C\\f", "C:\\\x95\x5C", ShiftJisLead},
      {"C:\\d\\\x95\x5C", "C:\\d", ShiftJisLead},
  };
  for (const Case& c : cases) {
    char buffer[64];
    // CutFileNamePart shortens the path in place, so each literal is first copied to a writable
    // buffer. "C:\\b.txt" must keep its backslash, since "C:" alone means the current folder of
    // that drive.
    std::strcpy(buffer, c.path);
    CutFileNamePart(buffer, c.lead);
    EXPECT_STREQ(c.folder, buffer) << c.path;
  }
}

TEST(DuplicateString, CopiesAndTurnsNullIntoEmpty) {
  HeapPtr<char> copy = DuplicateString("abc");
  ASSERT_TRUE(copy);
  EXPECT_STREQ("abc", copy.get());
  // Null still yields an allocated string, holding just the terminator.
  HeapPtr<char> empty = DuplicateString(nullptr);
  ASSERT_TRUE(empty);
  EXPECT_STREQ("", empty.get());
}

}  // namespace
