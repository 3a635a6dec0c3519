/*
 * Opens the help file through the shared HTML Help binding and shows the control's own error text
 * when no window comes back. The help path is worked out once from the module's path and then
 * reused.
 */
#include "core/HelpTopic.h"

#include <oleauto.h>

#include "core/HelpFilePath.h"
#include "core/HtmlHelpBinding.h"
#include "core/ModuleState.h"

namespace {

const UINT kDisplayTopic = 0x0001;
const UINT kHelpContext = 0x000F;
const UINT kGetLastError = 0x0014;

// HtmlHelp's HH_LAST_ERROR record.
struct HelpLastError {
  int structSize;
  HRESULT result;
  BSTR description;
};

const char* HelpFile() {
  static char path[MAX_PATH] = {};
  // An empty path means not found yet, so a failed lookup is tried again on the next call.
  if (!path[0]) {
    char module[MAX_PATH] = {};
    DWORD length = GetModuleFileNameA(Module().module, module, MAX_PATH);
    // A length of MAX_PATH means the module path was cut off.
    if (length > 0 && length < MAX_PATH) MakeHelpFilePath(module, path, sizeof path);
  }
  return path;
}

void ReportHelpFailure(const char* file, HWND parent) {
  HelpLastError last = {sizeof(HelpLastError), S_OK, nullptr};
  // Also null when the control could not be loaded; then no message appears.
  if (!ModuleHtmlHelp().Call(parent, nullptr, kGetLastError, reinterpret_cast<DWORD_PTR>(&last)))
    return;
  if (FAILED(last.result) && last.description) {
    char text[1024] = {};
    // The last byte stays zero, so text is terminated even when the description is too long.
    WideCharToMultiByte(CP_ACP, 0, last.description, -1, text, sizeof text - 1, nullptr, nullptr);
    MessageBoxA(parent, text, file, MB_OK);
  }
  if (last.description) SysFreeString(last.description);
}

}  // namespace

void ShowHelpTopic(int contextId, HWND parent) {
  const char* file = HelpFile();
  UINT command = contextId ? kHelpContext : kDisplayTopic;
  DWORD_PTR data = contextId ? DWORD_PTR(contextId) : 0;
  HWND window = ModuleHtmlHelp().Call(GetDesktopWindow(), file, command, data);
  if (window) {
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    return;
  }
  ReportHelpFailure(file, parent);
}
