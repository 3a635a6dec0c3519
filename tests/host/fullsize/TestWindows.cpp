/*
 * Gives GUI tests a foreground host window and closes modal dialogs for them. A thread timer fires
 * while a modal loop pumps messages, and its callback looks for a visible dialog of the thread and
 * hands it to the test's function. The message counter and the current driver are globals shared
 * by all instances, so only one driver may live at a time, and a new host window resets the count.
 */
#include "tests/host/fullsize/TestWindows.h"

#include <map>

namespace {

const char kHostClass[] = "KorvidTestHost";
int g_counted = 0;
ModalDriver* g_driver = nullptr;

BOOL CALLBACK FindVisibleDialog(HWND window, LPARAM param) {
  if (IsWindowVisible(window) && ClassName(window) == "#32770") {
    *reinterpret_cast<HWND*>(param) = window;
    return FALSE;
  }
  return TRUE;
}

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == TestHostWindow::kCountedMessage) {
    ++g_counted;
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void RegisterHostClass() {
  static bool registered = false;
  if (registered) return;
  WNDCLASSA wc = {};
  wc.lpfnWndProc = HostProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kHostClass;
  // A failed registration leaves the flag false, so the next host window tries again.
  registered = RegisterClassA(&wc) != 0;
}

}  // namespace

// Hiding an active window costs Wine two seconds under a bare X server, so
// the windows stay for the process and are reused by title.
TestHostWindow::TestHostWindow(const char* title, int clientWidth, int clientHeight) {
  RegisterHostClass();
  static std::map<std::string, HWND> windows;
  // A reference into the map, so a newly created handle is stored for the next use of the title.
  // The 10 × 10 size is provisional; position and size are set below for new and reused windows
  // alike.
  HWND& window = windows[title];
  if (!window)
    window = CreateWindowExA(0, kHostClass, title, WS_POPUP | WS_BORDER, 0, 0, 10, 10, nullptr,
                             nullptr, GetModuleHandleA(nullptr), nullptr);
  window_ = window;
  RECT r = {0, 0, clientWidth, clientHeight};
  AdjustWindowRect(&r, WS_POPUP | WS_BORDER, FALSE);
  SetWindowPos(window_, HWND_TOP, 40, 30, r.right - r.left, r.bottom - r.top, SWP_SHOWWINDOW);
  SetForegroundWindow(window_);
  UpdateWindow(window_);
  PumpMessages(30);
  // Reset after the pumping, so counted messages still queued from earlier are not charged to this
  // object.
  g_counted = 0;
}

TestHostWindow::~TestHostWindow() { PumpMessages(5); }

int TestHostWindow::CountedMessages() const { return g_counted; }

ModalDriver::ModalDriver(std::function<bool(HWND)> act) : act_(std::move(act)) {
  // A timer callback carries no user pointer, so Tick finds its object through g_driver, which
  // must be set before the timer can fire.
  g_driver = this;
  timer_ = SetTimer(nullptr, 0, 50, Tick);
}

ModalDriver::~ModalDriver() {
  if (timer_) KillTimer(nullptr, timer_);
  g_driver = nullptr;
}

void CALLBACK ModalDriver::Tick(HWND, UINT, UINT_PTR, DWORD) {
  if (g_driver) g_driver->Look();
}

void ModalDriver::Look() {
  HWND found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindVisibleDialog, reinterpret_cast<LPARAM>(&found));
  // A dialog may stay visible for some ticks after it was handled; lastActed_ keeps it from being
  // acted on twice. If act_ returns false nothing is recorded, and the same window is offered
  // again at the next tick.
  if (!found || found == lastActed_) return;
  if (act_(found)) {
    lastActed_ = found;
    ++handled_;
  }
}

std::string WindowText(HWND window) {
  char text[1024] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

std::string ClassName(HWND window) {
  char name[256] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

void PumpMessages(int milliseconds) {
  // The signed difference in the loop condition stays right when the tick count wraps past zero.
  // Even with 0 milliseconds the queue is emptied once.
  DWORD end = GetTickCount() + DWORD(milliseconds);
  do {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    Sleep(5);
  } while (int(end - GetTickCount()) > 0);
}
