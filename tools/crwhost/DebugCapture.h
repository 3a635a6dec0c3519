// The debug-output lines this process sends while a capture lives, caught
// without a debugger: OutputDebugStringA first raises an exception that a
// vectored handler sees, hands the text over and lets the call go on.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class DebugCapture {
 public:
  DebugCapture();
  ~DebugCapture();
  DebugCapture(const DebugCapture&) = delete;
  DebugCapture& operator=(const DebugCapture&) = delete;

  // The lines caught so far, without their line ends; the capture starts afresh.
  std::vector<std::string> Take();

 private:
  PVOID handler_ = nullptr;
};
