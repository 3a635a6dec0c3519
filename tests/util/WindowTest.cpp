/*
 * Exercises the window and icon helpers on real system objects: hidden windows created per test
 * and icons from a system library. Positions are read back from the system and compared with the
 * expected arithmetic.
 */
#include <gtest/gtest.h>

#include "util/SystemMetric.h"
#include "util/FileIcon.h"
#include "util/WindowPlacement.h"

namespace {

// A top-level window that goes away with the test.
class TestWindow {
 public:
  TestWindow(int x, int y, int w, int h, HWND owner = nullptr, DWORD style = WS_OVERLAPPEDWINDOW) {
    // STATIC is a class the system provides, so none has to be registered. Creation can fail, so
    // tests check get() before use.
    hwnd_ = CreateWindowExA(0, "STATIC", "korvid", style, x, y, w, h, owner, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
  }
  ~TestWindow() {
    if (hwnd_) DestroyWindow(hwnd_);
  }
  HWND get() const { return hwnd_; }

 private:
  HWND hwnd_;
};

RECT WindowRect(HWND w) {
  RECT r = {};
  GetWindowRect(w, &r);
  return r;
}

TEST(CenterWindow, OverAMinimisedOwnerCentresOnTheDesktop) {
  // The owner is declared before the dialog, so the dialog is destroyed first.
  TestWindow owner(10, 10, 300, 300);
  ASSERT_TRUE(owner.get());
  // A minimised window's rectangle no longer shows where the window normally stands, so it is no
  // use for centring.
  ShowWindow(owner.get(), SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(owner.get()));
  TestWindow dialog(0, 0, 200, 100, owner.get(), WS_POPUP);
  ASSERT_TRUE(dialog.get());
  ASSERT_TRUE(CenterWindow(dialog.get(), owner.get()));
  // The dialog has already moved when it is measured, so this relies on CenteredPosition using
  // only the window's size.
  POINT expected = CenteredPosition(WindowRect(dialog.get()), WindowRect(GetDesktopWindow()),
                                    SystemMetric(78), SystemMetric(79));
  RECT r = WindowRect(dialog.get());
  EXPECT_EQ(expected.x, r.left);
  EXPECT_EQ(expected.y, r.top);
  EXPECT_EQ(200, r.right - r.left);
  EXPECT_EQ(100, r.bottom - r.top);
}

TEST(CenterWindow, WithoutOwnerUsesTheParent) {
  TestWindow owner(100, 100, 400, 300);
  TestWindow dialog(0, 0, 200, 100, owner.get(), WS_POPUP);
  ASSERT_TRUE(owner.get() && dialog.get());
  ASSERT_TRUE(CenterWindow(dialog.get(), nullptr));
  RECT o = WindowRect(owner.get()), r = WindowRect(dialog.get());
  // The width counts as right - left + 1, so 200 becomes 201 and its half is 100. An owner
  // spanning 100 to 500 has its middle at 300 and puts the dialog at 200.
  EXPECT_EQ((o.left + o.right) / 2 - 201 / 2, r.left);
  EXPECT_EQ((o.top + o.bottom) / 2 - 101 / 2, r.top);
}

TEST(CenterWindow, WindowWiderThanTheScreenGoesToTheLeftEdge) {
  // Wider than the measured screen, so plain centring would give a negative x.
  int width = SystemMetric(78) + 100;
  TestWindow wide(50, 50, width, 100, nullptr, WS_POPUP);
  ASSERT_TRUE(wide.get());
  ASSERT_TRUE(CenterWindow(wide.get(), nullptr));
  EXPECT_EQ(0, WindowRect(wide.get()).left);
}

TEST(SetWindowStyleBits, ChangesOnlyTheMaskedBits) {
  TestWindow window(0, 0, 100, 100, nullptr, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU);
  ASSERT_TRUE(window.get());
  // Read back and not assumed, because the system may add style bits of its own at creation.
  DWORD before = DWORD(GetWindowLongA(window.get(), GWL_STYLE));
  // The first set is the mask, the second the new values: WS_SYSMENU is only in the mask and gets
  // cleared, WS_THICKFRAME is in both and gets set.
  EXPECT_TRUE(
      SetWindowStyleBits(window.get(), WS_SYSMENU | WS_THICKFRAME, WS_THICKFRAME | WS_BORDER));
  DWORD after = DWORD(GetWindowLongA(window.get(), GWL_STYLE));
  EXPECT_EQ(before & ~DWORD(WS_SYSMENU | WS_THICKFRAME),
            after & ~DWORD(WS_SYSMENU | WS_THICKFRAME));
  EXPECT_EQ(DWORD(WS_THICKFRAME), after & DWORD(WS_SYSMENU | WS_THICKFRAME));
}

TEST(ExtractFileIcon, GivesOneIconOfTheAskedSize) {
  char shell32[MAX_PATH];
  ASSERT_NE(0u, GetSystemDirectoryA(shell32, sizeof shell32));
  lstrcatA(shell32, "\\shell32.dll");
  for (bool large : {true, false}) {
    UniqueIcon icon = ExtractFileIcon(shell32, 0, large);
    ASSERT_TRUE(icon) << "large " << large;
    ICONINFO info = {};
    ASSERT_TRUE(GetIconInfo(icon.get(), &info));
    BITMAP bitmap = {};
    // A monochrome icon has no colour bitmap, only a mask. The mask is as wide as the icon, so its
    // width serves as well.
    GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    EXPECT_EQ(SystemMetric(large ? SM_CXICON : SM_CXSMICON), bitmap.bmWidth) << "large " << large;
    // GetIconInfo creates these bitmaps for the caller, who has to delete them.
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
  }
  // An index past the last icon and a file that does not exist both give an empty handle.
  EXPECT_FALSE(ExtractFileIcon(shell32, 100000, true));
  EXPECT_FALSE(ExtractFileIcon("C:\\no\\such.dll", 0, true));
}

}  // namespace
