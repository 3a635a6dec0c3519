// The HTML Help control, loaded on first use and kept for the process:
// the library its class is registered with, else "hhctrl.ocx".
#pragma once

#include <windows.h>

#include "util/UniqueHModule.h"

class HtmlHelpBinding {
 public:
  // HtmlHelpA's answer, or null when the control cannot be loaded (then
  // every later call answers null at once).
  HWND Call(HWND owner, const char* file, UINT command, DWORD_PTR data);

 private:
  typedef HWND(WINAPI* HtmlHelpFn)(HWND, LPCSTR, UINT, DWORD_PTR);
  bool Bind();

  UniqueHModule module_;
  HtmlHelpFn entry_ = nullptr;
  bool failed_ = false;
};

HtmlHelpBinding& ModuleHtmlHelp();
