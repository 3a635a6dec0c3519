// The host's main window while a page decodes: a top-level window whose
// title contains "Oculix", in front, so the plug-in's progress bar shows in it.
#pragma once

#include <windows.h>

#include <string>

class ViewerWindow {
 public:
  explicit ViewerWindow(const std::string& fileName);
  ~ViewerWindow();
  ViewerWindow(const ViewerWindow&) = delete;
  ViewerWindow& operator=(const ViewerWindow&) = delete;

  HWND get() const { return window_; }

 private:
  HWND window_ = nullptr;
};
