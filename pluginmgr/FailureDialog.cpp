/*
 * Runs a modal dialog whose state lives in the caller's FailureDialog object. Show passes the
 * object's address as the dialog parameter, WM_INITDIALOG stores it in DWLP_USER, and later
 * messages fetch it from there. The two strings are borrowed, so they must stay valid until Show
 * returns. Closing by either button ends in WM_DESTROY, where the icon is taken back.
 */
#include "pluginmgr/FailureDialog.h"

#include <commdlg.h>

#include "pluginmgr/PluginMgrResources.h"
#include "util/UniqueIcon.h"
#include "util/WindowPlacement.h"

INT_PTR FailureDialog::Show() {
  return DialogBoxParamA(resources_, MAKEINTRESOURCEA(IDD_PIM_FAILURE), nullptr, Proc,
                         reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK FailureDialog::Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    reinterpret_cast<FailureDialog*>(lParam)->OnInit(dialog);
    return TRUE;
  }
  auto* self = reinterpret_cast<FailureDialog*>(GetWindowLongPtrA(dialog, DWLP_USER));
  // Windows sends some messages, such as WM_SETFONT, before WM_INITDIALOG, while DWLP_USER is
  // still zero.
  if (!self) return FALSE;
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        self->OnOk(dialog);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    case WM_DESTROY:
      OnDestroy(dialog);
      return FALSE;
    default:
      return FALSE;
  }
}

void FailureDialog::OnInit(HWND dialog) {
  CenterWindow(dialog, nullptr);

  char title[MAX_PATH] = "";
  GetFileTitleA(plugInPath_, title, sizeof title);
  HWND titleControl = GetDlgItem(dialog, IDC_PIM_FILETITLE);
  SetWindowTextA(titleControl, title);
  SetWindowStyleBits(titleControl, SS_PATHELLIPSIS, SS_PATHELLIPSIS);

  char format[257] = "";
  char text[512] = "";
  // The control's initial text is the format string, so it must be read before the finished
  // message replaces it.
  GetDlgItemTextA(dialog, IDC_PIM_MESSAGE, format, 256);
  wsprintfA(text, format, productName_);
  SetDlgItemTextA(dialog, IDC_PIM_MESSAGE, text);

  // The control owns the icon until the dialog closes.
  SendDlgItemMessageA(dialog, IDC_PIM_ICON, STM_SETICON, reinterpret_cast<WPARAM>(largeIcon_()), 0);
}

void FailureDialog::OnOk(HWND dialog) {
  bool remember = IsDlgButtonChecked(dialog, IDC_PIM_REMEMBER) == BST_CHECKED;
  disable_(remember);
  EndDialog(dialog, 1);
}

void FailureDialog::OnDestroy(HWND dialog) {
  // STM_SETICON with a null icon detaches the current one and returns it, passing it to
  // UniqueIcon.
  UniqueIcon icon(
      reinterpret_cast<HICON>(SendDlgItemMessageA(dialog, IDC_PIM_ICON, STM_SETICON, 0, 0)));
}
