// Korvid.chm as the user meets it: IDP_Help opens each of its topics in the
// system's HTML Help viewer (Wine's hhctrl.ocx), which answers with no window
// for a context id the file does not map.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/common/KorvidModule.h"

namespace {

typedef HWND(WINAPI* HtmlHelpFn)(HWND, LPCSTR, UINT, DWORD_PTR);
constexpr UINT kHelpContext = 0x000F;
constexpr UINT kCloseAll = 0x0012;

std::string HelpFile() { return PluginFolder() + "\\Korvid.chm"; }

HtmlHelpFn SystemHtmlHelp() {
  HMODULE control =
      LoadLibraryA("hhctrl.ocx");  // stays loaded for the process, as the plug-in's does
  return control ? reinterpret_cast<HtmlHelpFn>(
                       reinterpret_cast<void*>(GetProcAddress(control, MAKEINTRESOURCEA(14))))
                 : nullptr;
}

HWND HelpWindow() { return FindWindowA("HH Parent", "Korvid"); }

void CloseHelp() {
  if (HtmlHelpFn help = SystemHtmlHelp()) help(nullptr, nullptr, kCloseAll, 0);
  if (HWND window = HelpWindow()) DestroyWindow(window);
}

}  // namespace

TEST(HelpFile, LiesBesideThePlugIn) {
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(HelpFile().c_str())) << HelpFile();
}

TEST(HelpFile, TheViewerOpensEveryMappedTopicAndNoOther) {
  HtmlHelpFn help = SystemHtmlHelp();
  ASSERT_NE(nullptr, help);
  for (DWORD id : {30u, 31u}) {
    HWND window = help(GetDesktopWindow(), HelpFile().c_str(), kHelpContext, id);
    EXPECT_NE(nullptr, window) << "context " << id;
    CloseHelp();
  }
  EXPECT_EQ(nullptr, help(GetDesktopWindow(), HelpFile().c_str(), kHelpContext, 32));
  CloseHelp();
}

TEST(HelpFile, IdpHelpOpensItsTopicsInTheViewer) {
  KorvidModule korvid;
  ASSERT_TRUE(korvid.Loaded());
  korvid.InitHost();
  for (int32_t topic : {1, 2}) {
    ASSERT_EQ(nullptr, HelpWindow());
    EXPECT_EQ(0, korvid.Help(nullptr, topic, 0)) << "topic " << topic;
    HWND window = HelpWindow();
    EXPECT_NE(nullptr, window) << "topic " << topic << " opened no help window";
    if (window) {
      EXPECT_FALSE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
    }
    CloseHelp();
  }
}
