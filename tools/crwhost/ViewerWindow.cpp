/*
 * Registers a window class, then creates and shows a top-level window that paints one line of text
 * and lasts as long as its object. The class's procedure does the painting and leaves other
 * messages to the system. The constructor forces the first paint itself, so the text does not wait
 * for a message loop.
 */
#include "tools/crwhost/ViewerWindow.h"

namespace {

const char kClass[] = "CrwhostViewer";

LRESULT CALLBACK ViewerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    // Centres the text in what remains above a bottom strip two scroll-bar heights tall.
    client.bottom -= GetSystemMetrics(SM_CYVSCROLL) * 2;
    SetBkMode(dc, TRANSPARENT);
    DrawTextA(dc, "Developing... press Escape to cancel", -1, &client,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    EndPaint(window, &paint);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

ViewerWindow::ViewerWindow(const std::string& fileName) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA wc = {};
  wc.lpfnWndProc = ViewerProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  // A system colour used as a class brush must be given as its index plus one.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kClass;
  // The result is ignored: for a second window the class already exists, and creation still finds
  // it by name.
  RegisterClassA(&wc);
  std::string title = "Oculix - crwhost - " + fileName;
  window_ = CreateWindowExA(0, kClass, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                            CW_USEDEFAULT, 640, 360, nullptr, nullptr, instance, nullptr);
  if (!window_) return;
  ShowWindow(window_, SW_SHOW);
  SetForegroundWindow(window_);
  SetFocus(window_);
  UpdateWindow(window_);
}

ViewerWindow::~ViewerWindow() {
  if (window_) DestroyWindow(window_);
}
