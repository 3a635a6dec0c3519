#include "core/SettingsDialog.h"

#include "core/ModuleState.h"
#include "resources/resource.h"

namespace {

INT_PTR CALLBACK SettingsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(dialog, LOWORD(wParam));
    return TRUE;
  }
  return message == WM_INITDIALOG;
}

}  // namespace

INT_PTR ShowSettingsDialog(HWND parent) {
  return DialogBoxParamA(Module().module, MAKEINTRESOURCEA(IDD_SETTINGS), parent, SettingsProc, 0);
}
