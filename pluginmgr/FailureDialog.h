// The modal report of a plug-in that failed: OK disables it (for good when
// the box is ticked), Cancel leaves everything as it was.
#pragma once

#include <windows.h>

#include <functional>
#include <utility>

class FailureDialog {
 public:
  // The dialog only shows the plug-in; largeIcon is asked for when the dialog
  // opens, and disable is what OK does to the plug-in.
  FailureDialog(HMODULE resources, const char* productName, const char* plugInPath,
                std::function<HICON()> largeIcon, std::function<void(bool persist)> disable)
      : resources_(resources),
        productName_(productName),
        plugInPath_(plugInPath),
        largeIcon_(std::move(largeIcon)),
        disable_(std::move(disable)) {}
  // 1 after OK, 0 after Cancel, -1 when the dialog could not be shown.
  INT_PTR Show();

 private:
  static INT_PTR CALLBACK Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  void OnInit(HWND dialog);
  void OnOk(HWND dialog);
  static void OnDestroy(HWND dialog);

  HMODULE resources_;
  const char* productName_;
  const char* plugInPath_;
  std::function<HICON()> largeIcon_;
  std::function<void(bool)> disable_;
};
