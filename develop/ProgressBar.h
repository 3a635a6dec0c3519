// The progress bar shown in the host's window while a picture develops;
// destroyed with its owner.
#pragma once

#include <windows.h>

class ProgressBar {
 public:
  // No bar when host is null.
  ProgressBar(HWND host, HINSTANCE instance);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  HWND get() const { return window_; }

 private:
  HWND window_ = nullptr;
};
