/*
 * Holds the one module state, built on first use, and ties the preview road's binding to the DLL's
 * loading and unloading.
 */
#include <windows.h>

#include "core/FileByteBuffer.h"
#include "core/ModuleState.h"
#include "core/UnloadCleanUp.h"
#include "pluginmgr/PlugInGlobals.h"
#include "preview/PreviewDecode.h"

ModuleState& Module() {
  static ModuleState state;
  return state;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    Module().module = instance;
    BindPreviewRoad(&ThePlugInManager(), instance);
  } else if (reason == DLL_PROCESS_DETACH) {
    // The preview road is unbound before the lock, workspaces and spare buffer go.
    UnbindPreviewRoad();
    Module().stagingLock.Destroy();
    RemoveUnusedWorkspaces();
    FileByteBuffer::FreeSpare();
  }
  return TRUE;
}
