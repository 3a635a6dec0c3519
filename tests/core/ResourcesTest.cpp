// The DLL's resources as Windows reads them.
#include <windows.h>

#include <set>
#include <tuple>

#include <gtest/gtest.h>

#include <string>

#include "tests/common/KorvidModule.h"

namespace {

// Skips a sz_Or_Ord field of a dialog template.
const WORD* SkipField(const WORD* p) {
  // 0xFFFF announces an ordinal in the next word, so such a field is two words long. Otherwise it
  // is a string ended by a zero word; an absent field is that zero alone, and p + 1 steps over it.
  if (*p == 0xFFFF) return p + 2;
  while (*p) ++p;
  return p + 1;
}

}  // namespace

TEST(Resources, DialogCaptionKeepsItsAccents) {
  KorvidModule korvid;
  ASSERT_TRUE(korvid.Loaded());
  HRSRC found =
      FindResourceA(korvid.Handle(), MAKEINTRESOURCEA(101), MAKEINTRESOURCEA(5) /* RT_DIALOG */);
  ASSERT_NE(found, nullptr);
  auto dialog = static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(korvid.Handle(), found)));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->cx, 362);
  EXPECT_EQ(dialog->cy, 321);
  EXPECT_EQ(dialog->cdit, 17);
  // The menu, class and caption follow the fixed header directly. They vary in length, so the
  // caption can be reached by stepping over the first two alone.
  const WORD* p = reinterpret_cast<const WORD*>(dialog + 1);
  p = SkipField(p);  // menu
  p = SkipField(p);  // class
  std::wstring caption(reinterpret_cast<const wchar_t*>(p));
  EXPECT_EQ(caption, L"\u00C0 propos d'Korvid");
}

TEST(Resources, NameIconAndVersion) {
  KorvidModule korvid;
  ASSERT_TRUE(korvid.Loaded());
  char name[40] = {};
  // LoadString returns the length without the terminating zero.
  EXPECT_EQ(LoadStringA(korvid.Handle(), 1, name, sizeof name), 3);
  EXPECT_STREQ(name, "DAD");

  // The icon group's own directory: LoadImage would scale any image to the
  // size asked for, so it cannot tell whether an image of that size is there.
  HRSRC group = FindResourceA(korvid.Handle(), MAKEINTRESOURCEA(102),
                              MAKEINTRESOURCEA(14) /* RT_GROUP_ICON */);
  ASSERT_NE(group, nullptr);
  const uint8_t* dir =
      static_cast<const uint8_t*>(LockResource(LoadResource(korvid.Handle(), group)));
  ASSERT_NE(dir, nullptr);
  const DWORD dirSize = SizeofResource(korvid.Handle(), group);
  ASSERT_GE(dirSize, 6u);
  // The directory has a 6-byte header, with the number of images in bytes 4 and 5, low byte first,
  // and then 14 bytes for each image. Five images thus need 76 bytes, and the size is checked
  // before any entry is read.
  const uint16_t images = uint16_t(dir[4] | dir[5] << 8);
  ASSERT_GE(dirSize, 6u + 14u * images);
  std::set<std::tuple<int, int, int>> found;
  for (uint16_t i = 0; i < images; ++i) {
    const uint8_t* entry = dir + 6 + 14 * i;
    // Width and height are single bytes, in which 0 stands for 256. Bytes 6 and 7 hold the bits
    // per pixel.
    found.insert({entry[0] ? entry[0] : 256, entry[1] ? entry[1] : 256, entry[6] | entry[7] << 8});
  }
  for (auto wanted :
       {std::make_tuple(16, 16, 4), std::make_tuple(16, 16, 8), std::make_tuple(32, 32, 4),
        std::make_tuple(32, 32, 8), std::make_tuple(48, 48, 24)})
    EXPECT_EQ(found.count(wanted), 1u) << std::get<0>(wanted) << " x " << std::get<1>(wanted)
                                       << " at " << std::get<2>(wanted) << " bits";

  HRSRC version =
      FindResourceA(korvid.Handle(), MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(16) /* RT_VERSION */);
  ASSERT_NE(version, nullptr);
  const uint8_t* block =
      static_cast<const uint8_t*>(LockResource(LoadResource(korvid.Handle(), version)));
  DWORD size = SizeofResource(korvid.Handle(), version);
  const VS_FIXEDFILEINFO* fixed = nullptr;
  // The fixed part follows a header and a padded key and is aligned to 4 bytes, so the search for
  // its signature goes in steps of 4. The bound keeps the whole structure inside the resource.
  for (DWORD at = 0; at + sizeof(VS_FIXEDFILEINFO) <= size; at += 4) {
    auto candidate = reinterpret_cast<const VS_FIXEDFILEINFO*>(block + at);
    if (candidate->dwSignature == 0xFEEF04BD) {
      fixed = candidate;
      break;
    }
  }
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  // Each half holds two 16-bit numbers: 0x00010000 and 0x00040010 read together as 1.0.4.16.
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00040010u);
}
