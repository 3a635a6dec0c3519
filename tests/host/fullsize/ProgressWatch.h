// Watches the progress bar through the steps it is sent (a call-window hook
// of this thread), and can release the Escape key at a chosen step.
#pragma once

#include <windows.h>

struct ProgressWatch {
  ProgressWatch();
  ~ProgressWatch();
  ProgressWatch(const ProgressWatch&) = delete;
  ProgressWatch& operator=(const ProgressWatch&) = delete;

  int escapeAtStep = 0;  // 0: never; n: after the bar's n-th step
  HWND escapeTarget = nullptr;
  int steps = 0;
  HWND bar = nullptr;
  HWND barParent = nullptr;
  char barClass[64] = {};
  RECT barRect = {};  // in the parent's client coordinates
  bool barVisible = false;
  int lastPosition = -1;  // the bar's position before the last step

 private:
  static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
  HHOOK hook_ = nullptr;
};

// Posts the key-up of Escape, as the keyboard would.
void PostEscapeUp(HWND target);
