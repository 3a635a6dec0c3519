// The HTML Help control, loaded on first use and kept for the process:
// the library its class is registered with, else "hhctrl.ocx".
#pragma once

#include <windows.h>

class HtmlHelpBinding {
 public:
  // HtmlHelpA's answer, or null when the control cannot be loaded (then
  // every later call answers null at once).
  HWND Call(HWND owner, const char* file, UINT command, DWORD_PTR data);

 private:
  typedef HWND(WINAPI* HtmlHelpFn)(HWND, LPCSTR, UINT, DWORD_PTR);
  bool Bind();

  // Pinned, never freed: the process owns it. A help window may still be
  // open when the plug-in unloads, and freeing the control under it would
  // crash the host.
  HMODULE module_ = nullptr;
  HtmlHelpFn entry_ = nullptr;
  bool failed_ = false;
};

HtmlHelpBinding& ModuleHtmlHelp();
