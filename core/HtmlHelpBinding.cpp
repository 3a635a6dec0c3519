/*
 * Loads the HTML Help control on the first call, pins it, finds its entry point by ordinal and
 * forwards each call to it. Module, entry and failure are remembered in one shared binding, so the
 * search is not repeated.
 */
#include "core/HtmlHelpBinding.h"

#include "util/UniqueHKey.h"

namespace {

const char kControlServerKey[] = "CLSID\\{ADB880A6-D8FF-11CF-9377-00AA003B7A11}\\InprocServer32";
const WORD kHtmlHelpAOrdinal = 14;

HMODULE LoadRegisteredControl() {
  UniqueHKey key;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, kControlServerKey, 0, KEY_READ, key.put()) != ERROR_SUCCESS)
    return nullptr;
  char path[MAX_PATH + 1] = {};
  // One byte less than the buffer, because a registry string may be stored without its terminating
  // zero.
  DWORD size = MAX_PATH;
  DWORD type = 0;
  if (RegQueryValueExA(key.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(path), &size) !=
      ERROR_SUCCESS)
    return nullptr;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return nullptr;
  path[MAX_PATH] = 0;
  return path[0] ? LoadLibraryA(path) : nullptr;
}

}  // namespace

bool HtmlHelpBinding::Bind() {
  // A failure is final: a control registered later is not noticed until the process restarts.
  if (failed_) return false;
  if (!module_) {
    HMODULE loaded = LoadRegisteredControl();
    if (!loaded) loaded = LoadLibraryA("hhctrl.ocx");
    if (!loaded) {
      failed_ = true;
      return false;
    }
    // The pin keeps it to the end of the process, whoever frees it later.
    HMODULE pinned = nullptr;
    // FROM_ADDRESS makes the call read its second argument as an address inside the module, which
    // the handle, being its base, is.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                       reinterpret_cast<LPCSTR>(loaded), &pinned);
    module_ = loaded;
  }
  if (!entry_) {
    entry_ = reinterpret_cast<HtmlHelpFn>(
        reinterpret_cast<void*>(GetProcAddress(module_, MAKEINTRESOURCEA(kHtmlHelpAOrdinal))));
    if (!entry_) {
      failed_ = true;
      return false;
    }
  }
  return true;
}

HWND HtmlHelpBinding::Call(HWND owner, const char* file, UINT command, DWORD_PTR data) {
  if (!Bind()) return nullptr;
  return entry_(owner, file, command, data);
}

HtmlHelpBinding& ModuleHtmlHelp() {
  static HtmlHelpBinding binding;
  return binding;
}
