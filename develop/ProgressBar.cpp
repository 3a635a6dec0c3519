/*
 * Makes the bar a child of the host window; on any failure window_ stays null and the development
 * runs without a bar.
 */
#include "develop/ProgressBar.h"

#include <commctrl.h>

#include "develop/ProgressBarRect.h"
#include "util/SystemMetric.h"

ProgressBar::ProgressBar(HWND host, HINSTANCE instance) {
  InitCommonControls();
  if (!host) return;
  RECT client = {};
  if (!GetClientRect(host, &client)) return;
  ProgressBarRect r =
      ComputeProgressBarRect(client.right, client.bottom, SystemMetric(SM_CYVSCROLL));
  window_ = CreateWindowExA(0, PROGRESS_CLASSA, nullptr, WS_CHILD | WS_VISIBLE, r.x, r.y, r.width,
                            r.height, host, nullptr, instance, nullptr);
  // Each PBM_STEPIT then adds 1 in the control's default range of 0 to 100.
  if (window_) SendMessageA(window_, PBM_SETSTEP, 1, 0);
}

ProgressBar::~ProgressBar() {
  if (window_) DestroyWindow(window_);
}
