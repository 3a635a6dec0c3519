// The DLL's resources as Windows reads them.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/common/KorvidModule.h"

namespace {

// Skips a sz_Or_Ord field of a dialog template.
const WORD* SkipField(const WORD* p) {
  if (*p == 0xFFFF) return p + 2;
  while (*p) ++p;
  return p + 1;
}

}  // namespace

TEST(Resources, DialogCaptionKeepsItsAccents) {
  KorvidModule korvid;
  ASSERT_TRUE(korvid.Loaded());
  HRSRC found = FindResourceA(korvid.Handle(), MAKEINTRESOURCEA(101), MAKEINTRESOURCEA(5) /* RT_DIALOG */);
  ASSERT_NE(found, nullptr);
  auto dialog = static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(korvid.Handle(), found)));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->cx, 362);
  EXPECT_EQ(dialog->cy, 321);
  EXPECT_EQ(dialog->cdit, 17);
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
  EXPECT_EQ(LoadStringA(korvid.Handle(), 1, name, sizeof name), 3);
  EXPECT_STREQ(name, "DAD");

  HICON small = static_cast<HICON>(LoadImageA(korvid.Handle(), MAKEINTRESOURCEA(102), IMAGE_ICON, 16, 16, 0));
  HICON large = static_cast<HICON>(LoadImageA(korvid.Handle(), MAKEINTRESOURCEA(102), IMAGE_ICON, 48, 48, 0));
  EXPECT_NE(small, nullptr);
  EXPECT_NE(large, nullptr);
  if (small) DestroyIcon(small);
  if (large) DestroyIcon(large);

  HRSRC version = FindResourceA(korvid.Handle(), MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(16) /* RT_VERSION */);
  ASSERT_NE(version, nullptr);
  const uint8_t* block = static_cast<const uint8_t*>(LockResource(LoadResource(korvid.Handle(), version)));
  DWORD size = SizeofResource(korvid.Handle(), version);
  const VS_FIXEDFILEINFO* fixed = nullptr;
  for (DWORD at = 0; at + sizeof(VS_FIXEDFILEINFO) <= size; at += 4) {
    auto candidate = reinterpret_cast<const VS_FIXEDFILEINFO*>(block + at);
    if (candidate->dwSignature == 0xFEEF04BD) {
      fixed = candidate;
      break;
    }
  }
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00040010u);
}
