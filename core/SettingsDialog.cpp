/*
 * Runs the modal settings dialog: opening it checks the button of the current decoding mode, and
 * OK reads the buttons back and stores the mode. Cancel ends it without storing anything.
 */
#include "core/SettingsDialog.h"

#include "core/DecodingMode.h"
#include "core/ModuleState.h"
#include "core/VersionText.h"
#include "resources/resource.h"
#include "util/WindowPlacement.h"

namespace {

// Gives 0 for an unknown mode, and InitDialog then leaves all three buttons unchecked.
int ButtonForMode(int32_t mode) {
  switch (mode) {
    case kModeAlwaysPreview:
      return IDC_MODE_ALWAYS;
    case kModeNeverPreview:
      return IDC_MODE_NEVER;
    case kModePreviewExceptFullSize:
      return IDC_MODE_EXCEPT_FULL;
    default:
      return 0;
  }
}

// With no button checked the answer is kModePreviewExceptFullSize, so pressing OK on an unknown
// mode stores that one.
int32_t CheckedMode(HWND dialog) {
  if (IsDlgButtonChecked(dialog, IDC_MODE_ALWAYS) == BST_CHECKED) return kModeAlwaysPreview;
  if (IsDlgButtonChecked(dialog, IDC_MODE_NEVER) == BST_CHECKED) return kModeNeverPreview;
  return kModePreviewExceptFullSize;
}

void InitDialog(HWND dialog) {
  CenterWindow(dialog, nullptr);
  SetVersionText(Module().module, dialog, IDC_VERSION_TEXT);
  int button = ButtonForMode(Module().decodingMode);
  if (button) CheckDlgButton(dialog, button, BST_CHECKED);
}

INT_PTR CALLBACK SettingsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    InitDialog(dialog);
    return TRUE;  // focus to the first tab stop, the OK button
  }
  if (message != WM_COMMAND) return FALSE;
  if (LOWORD(wParam) == IDOK && HIWORD(wParam) == BN_CLICKED) {
    StoreDecodingMode(CheckedMode(dialog));
    EndDialog(dialog, IDOK);
    return TRUE;
  }
  // Escape and the title bar's close button arrive as IDCANCEL too, so the notification code is
  // not tested.
  if (LOWORD(wParam) == IDCANCEL) {
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

INT_PTR ShowSettingsDialog(HWND parent) {
  return DialogBoxParamA(Module().module, MAKEINTRESOURCEA(IDD_SETTINGS), parent, SettingsProc, 0);
}
