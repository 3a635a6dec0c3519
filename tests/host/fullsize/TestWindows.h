// Windows the Wine tests put on the screen: a host window in front, and a
// driver that acts on the modal windows a call opens, so no test waits for a person.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

// A top-level window made foreground, with the given title and client size.
class TestHostWindow {
 public:
  TestHostWindow(const char* title, int clientWidth, int clientHeight);
  ~TestHostWindow();
  TestHostWindow(const TestHostWindow&) = delete;
  TestHostWindow& operator=(const TestHostWindow&) = delete;

  HWND get() const { return window_; }
  // Messages of kCountedMessage dispatched to this window since creation.
  int CountedMessages() const;
  static const UINT kCountedMessage = WM_APP + 7;

 private:
  HWND window_ = nullptr;
};

// Calls act with each new visible dialog-class window of this thread, from a
// thread timer that the modal loop dispatches; act returns true once it has
// closed the window. Stops after the given number of windows.
class ModalDriver {
 public:
  explicit ModalDriver(std::function<bool(HWND)> act);
  ~ModalDriver();
  ModalDriver(const ModalDriver&) = delete;
  ModalDriver& operator=(const ModalDriver&) = delete;

  int Handled() const { return handled_; }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
  void Look();

  std::function<bool(HWND)> act_;
  UINT_PTR timer_ = 0;
  int handled_ = 0;
  HWND lastActed_ = nullptr;
};

std::string WindowText(HWND window);
std::string ClassName(HWND window);
// Pumps this thread's messages for a moment, so windows settle.
void PumpMessages(int milliseconds);
