// The modal report of a plug-in that failed: OK disables it (for good when
// the box is ticked), Cancel leaves everything as it was.
#pragma once

#include <windows.h>

class PlugIn;

class FailureDialog {
 public:
  explicit FailureDialog(PlugIn& plugIn) : plugIn_(plugIn) {}
  // 1 after OK, 0 after Cancel, -1 when the dialog could not be shown.
  INT_PTR Show();

 private:
  static INT_PTR CALLBACK Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  void OnInit(HWND dialog);
  void OnOk(HWND dialog);
  static void OnDestroy(HWND dialog);

  PlugIn& plugIn_;
};
