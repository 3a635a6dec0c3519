// The settings dialog as the user sees it: every text fits its control in
// the dialog's own font, measured on the real dialog with the font each
// control draws with.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/common/KorvidModule.h"
#include "tests/host/fullsize/TestWindows.h"

namespace {

struct Misfit {
  std::string text;
  int needWidth, haveWidth, needHeight, haveHeight;
};

// The room a control gives its text, in pixels, or false for controls without text.
bool TextRoom(HWND control, int* width) {
  RECT client;
  GetClientRect(control, &client);
  *width = client.right;
  std::string kind = ClassName(control);
  LONG style = GetWindowLongA(control, GWL_STYLE);
  if (kind == "Static") return (style & SS_TYPEMASK) != SS_ICON;
  if (kind != "Button") return false;
  switch (style & BS_TYPEMASK) {
    case BS_AUTORADIOBUTTON:
    case BS_RADIOBUTTON:
      *width -= GetSystemMetrics(SM_CXMENUCHECK) + 4;  // the round box and its gap
      return true;
    case BS_GROUPBOX:
      *width -= 16;  // the frame's corner and the gaps either side of the caption
      return true;
    default:
      *width -= 8;  // the button's edges
      return true;
  }
}

std::vector<Misfit> Measure(HWND dialog) {
  std::vector<Misfit> misfits;
  for (HWND control = GetWindow(dialog, GW_CHILD); control;
       control = GetWindow(control, GW_HWNDNEXT)) {
    int room = 0;
    if (!TextRoom(control, &room)) continue;
    std::string text = WindowText(control);
    if (text.empty()) continue;
    RECT client;
    GetClientRect(control, &client);
    HDC dc = GetDC(control);
    HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(control, WM_GETFONT, 0, 0)));
    SIZE line = {};
    GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &line);
    RECT wrapped = {0, 0, room, 0};
    DrawTextA(dc, text.c_str(), -1, &wrapped, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    bool oneLine = client.bottom < 2 * line.cy;
    LONG style = GetWindowLongA(control, GWL_STYLE);
    bool wraps = ClassName(control) == "Static" || (style & BS_MULTILINE);
    bool fits = oneLine || !wraps ? line.cx <= room
                                  : wrapped.bottom <= client.bottom && wrapped.right <= room;
    if (!fits)
      misfits.push_back({text, oneLine || !wraps ? int(line.cx) : int(wrapped.right), room,
                         oneLine || !wraps ? int(line.cy) : int(wrapped.bottom),
                         int(client.bottom)});
  }
  return misfits;
}

}  // namespace

TEST(DialogFit, EveryTextFitsItsControl) {
  KorvidModule korvid;
  ASSERT_TRUE(korvid.Loaded());
  korvid.InitHost("KorvidTest dialog fit", "Oculix");
  std::vector<Misfit> misfits;
  int controls = 0;
  ModalDriver driver([&](HWND dialog) {
    misfits = Measure(dialog);
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) ++controls;
    SendDlgItemMessageA(dialog, IDCANCEL, BM_CLICK, 0, 0);
    return true;
  });
  korvid.ShowPlugInDialog(nullptr);
  RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\KorvidTest dialog fit\\Oculix\\Plugins\\Korvid");
  RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\KorvidTest dialog fit\\Oculix\\Plugins");
  RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\KorvidTest dialog fit\\Oculix");
  RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\KorvidTest dialog fit");
  ASSERT_EQ(1, driver.Handled());
  EXPECT_EQ(17, controls);
  for (const Misfit& m : misfits)
    ADD_FAILURE() << "\"" << m.text << "\" needs " << m.needWidth << " x " << m.needHeight
                  << " px, has " << m.haveWidth << " x " << m.haveHeight;
}
