/*
 * Covers the string table's ownership of its copies and its lookup without regard to ASCII case.
 * Filled tables are sorted before Find is called, and Find returns the slot, so the tests look
 * through it to see which spelling was stored.
 */
#include "util/StringTable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(StringTable, OwnsItsStrings) {
  StringTable table;
  EXPECT_TRUE(table.Owns());
  // Null is refused and takes no slot, so the count below is 1.
  EXPECT_FALSE(table.AppendCopy(nullptr));
  EXPECT_TRUE(table.AppendCopy("abc"));
  EXPECT_EQ(table.Count(), 1);
  EXPECT_STREQ(table.GetAt(0), "abc");
}

TEST(StringTable, FindOnEmptyTableOrNullTextIsNull) {
  StringTable table;
  EXPECT_EQ(table.Find("abc"), nullptr);
  table.AppendCopy("abc");
  table.Sort();
  EXPECT_EQ(table.Find(nullptr), nullptr);
}

TEST(StringTable, SortAndFindIgnoreAsciiCase) {
  StringTable table;
  // Folding to upper case instead would put '_' (0x5F) after 'Z' (0x5A) and move "_under" to the
  // end.
  const char* names[] = {"C:\\Pics\\b.crw", "abc", "Zeta", "C:\\PICS\\A.CRW", "alpha", "_under"};
  for (const char* n : names) table.AppendCopy(n);
  table.Sort();

  // Letters fold to lower case, so '_' (0x5F) sorts before every letter.
  const char* expected[] = {"_under", "abc", "alpha", "C:\\PICS\\A.CRW", "C:\\Pics\\b.crw", "Zeta"};
  ASSERT_EQ(table.Count(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_STREQ(table.GetAt(i), expected[i]) << "slot " << i;

  struct Case {
    const char* text;
    const char* found;
  };
  // "ab" is a prefix of "abc" and "abcd" extends it; both must miss, since only whole strings
  // match.
  const Case cases[] = {{"ABC", "abc"},   {"c:\\pics\\a.crw", "C:\\PICS\\A.CRW"},
                        {"ZETA", "Zeta"}, {"_UNDER", "_under"},
                        {"ab", nullptr},  {"abcd", nullptr},
                        {"", nullptr}};
  for (const Case& c : cases) {
    char** slot = table.Find(c.text);
    if (!c.found) {
      EXPECT_EQ(slot, nullptr) << c.text;
      continue;
    }
    ASSERT_NE(slot, nullptr) << c.text;
    EXPECT_STREQ(*slot, c.found) << c.text;
  }
}

TEST(StringTable, NonAsciiBytesCompareAsTheyAre) {
  // Bytes count as unsigned: 0xE9 is 233, above 'z' at 122. As a signed char it would be negative
  // and sort first.
  EXPECT_LT(StringTable::CompareNoCase("z", "\xE9"), 0);
  EXPECT_NE(StringTable::CompareNoCase("\xC9", "\xE9"), 0);
  EXPECT_EQ(StringTable::CompareNoCase("aBc", "AbC"), 0);
}

TEST(StringTable, ManyStringsStayFindable) {
  StringTable table;
  // 7919 shares no factor with 1000, so the numbers are distinct and arrive scattered: 0, 919, 838
  // and so on. None reaches 1000, which the last lookup relies on.
  for (int i = 0; i < 300; ++i)
    table.AppendCopy(("File" + std::to_string(i * 7919 % 1000)).c_str());
  table.Sort();
  for (int i = 0; i < 300; ++i) {
    std::string wanted = "FILE" + std::to_string(i * 7919 % 1000);
    EXPECT_NE(table.Find(wanted.c_str()), nullptr) << wanted;
  }
  EXPECT_EQ(table.Find("file1000"), nullptr);
}

}  // namespace
