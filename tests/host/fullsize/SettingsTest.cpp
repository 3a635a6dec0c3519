// The decoding mode in the registry and the settings dialog, through the
// plug-in's exports; the dialog is driven by a timer, as a person would.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/VersionText.h"
#include "resources/resource.h"
#include "tests/common/KorvidModule.h"
#include "tests/host/fullsize/RegistryScratch.h"
#include "tests/host/fullsize/TestWindows.h"
#include "util/WindowPlacement.h"

namespace {

// Loaded at first use and kept for the process, so the mode it holds outlives a test. Tests that
// open the dialog therefore call Init with a key of their own first.
KorvidModule& Korvid() {
  static KorvidModule korvid;
  return korvid;
}

// Filled while the dialog is open. Once RunDialog returns the dialog is closed, so the two window
// handles serve for comparison with each other and no longer for calls.
struct DialogSeen {
  bool opened = false;
  bool checked[3] = {};
  std::string caption;
  std::string version;
  HWND focus = nullptr;
  HWND okButton = nullptr;
  RECT rect = {};
};

// The order matters: the button at index i stands for the stored mode i + 1, which the tests rely
// on when they compare checked[] with the registry value.
const int kModeButtons[3] = {IDC_MODE_ALWAYS, IDC_MODE_NEVER, IDC_MODE_EXCEPT_FULL};

// Opens the dialog over parent, records what it shows, optionally clicks a
// radio button, then clicks closeWith (IDOK or IDCANCEL).
DialogSeen RunDialog(HWND parent, int clickRadio, int closeWith) {
  DialogSeen seen;
  // This runs inside ShowPlugInDialog, from the timer that the dialog's modal loop dispatches. It
  // captures seen by reference, so the driver has to be set up before that call and seen must
  // outlive it.
  ModalDriver driver([&](HWND dialog) {
    seen.opened = true;
    for (int i = 0; i < 3; ++i)
      seen.checked[i] = IsDlgButtonChecked(dialog, kModeButtons[i]) == BST_CHECKED;
    seen.caption = WindowText(dialog);
    seen.version = WindowText(GetDlgItem(dialog, IDC_VERSION_TEXT));
    // The state is read before any click, because a click moves the focus and changes the checked
    // button.
    seen.focus = GetFocus();
    seen.okButton = GetDlgItem(dialog, IDOK);
    GetWindowRect(dialog, &seen.rect);
    // Zero means that no radio button is clicked. SendDlgItemMessageA returns after the click has
    // been handled, so the choice is in place when the closing button is pressed.
    if (clickRadio) SendDlgItemMessageA(dialog, clickRadio, BM_CLICK, 0, 0);
    SendDlgItemMessageA(dialog, closeWith, BM_CLICK, 0, 0);
    return true;
  });
  EXPECT_EQ(0, Korvid().ShowPlugInDialog(parent));
  // Exactly one dialog must have appeared; a message box before or after it would raise the count.
  EXPECT_EQ(1, driver.Handled());
  return seen;
}

class Settings : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test calls into a module that
  // did not load.
  void SetUp() override { ASSERT_TRUE(Korvid().Loaded()); }
  int32_t Init(const ScratchHostKey& key) {
    return Korvid().InitHost(key.Company().c_str(), key.Product());
  }
};

}  // namespace

TEST_F(Settings, FirstRunWritesThreeAndTheDialogChecksIt) {
  ScratchHostKey key("first run");
  ASSERT_FALSE(key.KeyExists());
  EXPECT_EQ(0, Init(key));
  DWORD value = 0, type = 0;
  ASSERT_TRUE(key.ReadMode(&value, &type));
  EXPECT_EQ(3u, value);
  EXPECT_EQ(DWORD(REG_DWORD), type);

  TestHostWindow host("Oculix", 600, 500);
  DialogSeen seen = RunDialog(host.get(), 0, IDCANCEL);
  ASSERT_TRUE(seen.opened);
  EXPECT_FALSE(seen.checked[0]);
  EXPECT_FALSE(seen.checked[1]);
  EXPECT_TRUE(seen.checked[2]);
}

TEST_F(Settings, StoredValuesOutOfRangeBecomeThree) {
  // 4 is the first value above the range, and 0xFFFFFFFF would pass a check for "at most 3" made
  // on a signed number, where it is -1.
  for (DWORD stored : {DWORD(7), DWORD(0xFFFFFFFF), DWORD(4)}) {
    ScratchHostKey key("out of range");
    key.WriteMode(stored);
    EXPECT_EQ(0, Init(key));
    DWORD value = 0;
    ASSERT_TRUE(key.ReadMode(&value));
    EXPECT_EQ(3u, value) << "stored " << stored;
  }
}

TEST_F(Settings, StoredValuesInRangeStay) {
  for (DWORD stored : {DWORD(0), DWORD(1), DWORD(2), DWORD(3)}) {
    ScratchHostKey key("in range");
    key.WriteMode(stored);
    EXPECT_EQ(0, Init(key));
    // 99 is none of the stored values, so a read that leaves the variable alone cannot pass.
    DWORD value = 99;
    ASSERT_TRUE(key.ReadMode(&value));
    EXPECT_EQ(stored, value);

    DialogSeen seen = RunDialog(nullptr, 0, IDCANCEL);
    // With 2 stored, just index 1 is checked. With 0 stored no index fits, since i + 1 runs from 1
    // to 3, and the dialog opens with no button checked.
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(int(stored) == i + 1, seen.checked[i])
          << "stored " << stored << ", button " << kModeButtons[i];
  }
}

TEST_F(Settings, OkStoresTheChoiceAndCancelDoesNot) {
  ScratchHostKey key("ok and cancel");
  EXPECT_EQ(0, Init(key));
  TestHostWindow host("Oculix", 600, 500);

  RunDialog(host.get(), IDC_MODE_NEVER, IDOK);
  DWORD value = 0;
  ASSERT_TRUE(key.ReadMode(&value));
  EXPECT_EQ(2u, value);

  // RunDialog records the buttons before it clicks, so checked[1] shows the stored 2 although
  // IDC_MODE_ALWAYS is clicked afterwards. The same holds for the third dialog below.
  DialogSeen reopened = RunDialog(host.get(), IDC_MODE_ALWAYS, IDCANCEL);
  EXPECT_TRUE(reopened.checked[1]) << "the dialog reopens with the stored choice";
  ASSERT_TRUE(key.ReadMode(&value));
  EXPECT_EQ(2u, value) << "Cancel stores nothing";

  DialogSeen again = RunDialog(host.get(), IDC_MODE_EXCEPT_FULL, IDOK);
  EXPECT_TRUE(again.checked[1]) << "Cancel left the mode unchanged";
  ASSERT_TRUE(key.ReadMode(&value));
  EXPECT_EQ(3u, value);
}

TEST_F(Settings, OkWithNothingCheckedStoresThree) {
  ScratchHostKey key("nothing checked");
  // A stored 0 is kept by Init and is the way to get a dialog without a checked button.
  key.WriteMode(0);
  EXPECT_EQ(0, Init(key));
  RunDialog(nullptr, 0, IDOK);
  DWORD value = 0;
  ASSERT_TRUE(key.ReadMode(&value));
  EXPECT_EQ(3u, value);
}

TEST_F(Settings, DialogShowsVersionCaptionAndFocusOnOk) {
  ScratchHostKey key("texts");
  EXPECT_EQ(0, Init(key));
  DialogSeen seen = RunDialog(nullptr, 0, IDCANCEL);
  EXPECT_EQ("Version 1.0.4.0016", seen.version);
  EXPECT_EQ("\xC0 propos d'Korvid", seen.caption);  // ANSI (1252) À
  EXPECT_EQ(seen.okButton, seen.focus);
}

TEST_F(Settings, DialogIsCentredOverItsParent) {
  ScratchHostKey key("centred");
  EXPECT_EQ(0, Init(key));
  TestHostWindow host("Oculix", 700, 560);
  RECT owner;
  GetWindowRect(host.get(), &owner);
  DialogSeen seen = RunDialog(host.get(), 0, IDCANCEL);
  // The expected position is worked out from the size the dialog really had, so the test does not
  // depend on fonts or dialog units.
  POINT expected = CenteredPosition(seen.rect, owner, GetSystemMetrics(SM_CXVIRTUALSCREEN),
                                    GetSystemMetrics(SM_CYVIRTUALSCREEN));
  EXPECT_EQ(expected.x, seen.rect.left);
  EXPECT_EQ(expected.y, seen.rect.top);
}

TEST(VersionText, FourthPartIsPaddedToFourDigits) {
  // Each 16-bit half is one part: 0x00010000 gives 1 and 0, 0x00040010 gives 4 and 16, the latter
  // padded to 0016. The last case has 0x3039 = 12345, which must keep its five digits, as four is
  // a minimum width.
  struct Case {
    uint32_t ms, ls;
    const char* text;
  } cases[] = {{0x00010000, 0x00040010, "1.0.4.0016"},
               {0, 0, "0.0.0.0000"},
               {0x00020003, 0x00053039, "2.3.5.12345"}};
  for (const Case& c : cases) {
    char text[64];
    FormatProductVersion(c.ms, c.ls, text, sizeof text);
    EXPECT_STREQ(c.text, text);
  }
}
