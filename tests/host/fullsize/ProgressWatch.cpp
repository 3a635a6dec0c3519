/*
 * Observes a progress bar by hooking the messages sent to windows of the current thread. The
 * constructor publishes the object in a global pointer that the hook procedure uses; the
 * destructor unhooks before clearing it. Because there is one pointer, two watches must not
 * overlap.
 */
#include "tests/host/fullsize/ProgressWatch.h"

#include <commctrl.h>

namespace {
ProgressWatch* g_watch = nullptr;
}

void PostEscapeUp(HWND target) {
  // Repeat count 1, previous state down, transition up.
  PostMessageA(target, WM_KEYUP, VK_ESCAPE, LPARAM(0xC0010001u));
}

ProgressWatch::ProgressWatch() {
  g_watch = this;
  hook_ = SetWindowsHookExA(WH_CALLWNDPROC, Hook, nullptr, GetCurrentThreadId());
}

ProgressWatch::~ProgressWatch() {
  if (hook_) UnhookWindowsHookEx(hook_);
  g_watch = nullptr;
}

LRESULT CALLBACK ProgressWatch::Hook(int code, WPARAM wParam, LPARAM lParam) {
  const CWPSTRUCT* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && g_watch && call->message == PBM_STEPIT) {
    ProgressWatch& w = *g_watch;
    ++w.steps;
    if (!w.bar) {
      w.bar = call->hwnd;
      w.barParent = GetParent(call->hwnd);
      GetClassNameA(call->hwnd, w.barClass, sizeof w.barClass);
      GetWindowRect(call->hwnd, &w.barRect);
      // A RECT is passed as two points, turning both corners from screen into client coordinates.
      MapWindowPoints(nullptr, w.barParent, reinterpret_cast<POINT*>(&w.barRect), 2);
      w.barVisible = IsWindowVisible(call->hwnd) != 0;
    }
    // The hook runs before the bar handles the step, so this is the old position. The query passes
    // through the hook again but is ignored there, not being a step.
    w.lastPosition = int(SendMessageA(call->hwnd, PBM_GETPOS, 0, 0));
    if (w.escapeAtStep == w.steps) PostEscapeUp(w.escapeTarget);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
