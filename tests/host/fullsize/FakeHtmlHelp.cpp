// Stands in for the HTML Help control: records each call of its ordinal-14
// entry and answers as a control that cannot find the file.
#include <windows.h>
#include <oleauto.h>

#include <cstring>

#include "tests/host/fullsize/FakeHtmlHelp.h"

namespace {
FakeHelpCall g_calls[16];
int g_count = 0;
bool g_showWindow = false;
HWND g_window = nullptr;
}  // namespace

extern "C" int FakeHelpCallCount() { return g_count; }
extern "C" const FakeHelpCall* FakeHelpCalls() { return g_calls; }
extern "C" void FakeHelpReset() { g_count = 0; }
// When set, topic requests open a topmost window, as the control does.
extern "C" void FakeHelpShowWindow(int show) { g_showWindow = show != 0; }
extern "C" HWND FakeHelpWindow() { return g_window; }

extern "C" HWND WINAPI FakeHtmlHelpA(HWND owner, LPCSTR file, UINT command, DWORD_PTR data) {
  if (g_count < 16) {
    FakeHelpCall& call = g_calls[g_count++];
    call.owner = owner;
    call.file[0] = 0;
    if (file) std::strncpy(call.file, file, sizeof call.file - 1);
    call.command = command;
    call.data = data;
  }
  if (command == 0x0014) {  // last error: a failure with a description
    struct LastError {
      int size;
      HRESULT result;
      BSTR description;
    }* last = reinterpret_cast<LastError*>(data);
    last->result = E_FAIL;
    last->description = SysAllocString(L"Fichier d'aide introuvable \x00e9");
    return reinterpret_cast<HWND>(1);
  }
  if (g_showWindow) {
    if (!g_window)
      g_window = CreateWindowExA(WS_EX_TOPMOST, "STATIC", "Aide", WS_POPUP | WS_VISIBLE, 0, 0, 50,
                                 50, nullptr, nullptr, nullptr, nullptr);
    SetWindowPos(g_window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    return g_window;
  }
  return nullptr;
}
