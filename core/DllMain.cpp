#include <windows.h>
#include <shellapi.h>

#include <cstring>

#include "core/ModuleState.h"
#include "core/TemporaryRoot.h"
#include "pluginmgr/PlugInGlobals.h"
#include "pluginmgr/Quarantine.h"
#include "preview/PreviewDecode.h"

ModuleState& Module() {
  static ModuleState state;
  return state;
}

namespace {

// Removes the plug-in's whole temporary root, with the workspaces of images
// that were never closed.
void RemoveTemporaryRoot() {
  char path[MAX_PATH + 2] = {};
  if (!KorvidTemporaryRoot(path, MAX_PATH)) return;
  DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
  path[std::strlen(path) + 1] = 0;  // double-NUL terminated source list
  SHFILEOPSTRUCTA operation = {};
  operation.hwnd = GetActiveWindow();
  operation.wFunc = FO_DELETE;
  operation.pFrom = path;
  operation.fFlags = FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;  // 0x0414
  SHFileOperationA(&operation);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    Module().module = instance;
    TheQuarantine().SetResourceModule(instance);
    BindPreviewRoad(&ThePlugInManager(), instance);
  } else if (reason == DLL_PROCESS_DETACH) {
    UnbindPreviewRoad();
    Module().stagingLock.Destroy();
    RemoveTemporaryRoot();
  }
  return TRUE;
}
