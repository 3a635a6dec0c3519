// The memory stream into which the SDK develops a picture. Its progress
// reports step the progress bar, keep the thread's windows alive and turn
// the Escape key into a cancellation.
#pragma once

#include <windows.h>

#include <cstdint>

#include "develop/pssdk/pslImageMemoryStream.h"

// What the pump learns that outlives one progress report.
struct PumpOutcome {
  bool quit = false;  // WM_QUIT was taken off the queue: the user ended the work
  int exitCode = 0;
  const bool* stop = nullptr;  // set from a dispatched message: give up the development
};

class DevelopStream : public pslImageMemoryStream {
 public:
  static constexpr uint32_t kInitialCapacity = 921600;  // 640 x 480 x 3
  static constexpr uint32_t kGrowthStep = 128000;
  static constexpr int kMessagesPerReport = 10;

  DevelopStream(HWND progressWindow, uint32_t initialCapacity, uint32_t growthStep,
                PumpOutcome* outcome)
      : pslImageMemoryStream(initialCapacity, growthStep),
        progressWindow_(progressWindow),
        outcome_(outcome) {}

  // Throws psCException 0x1000005 when the Escape key is released, when
  // WM_QUIT arrives (noted in the outcome, for the caller to post again once
  // the development has returned) and when the outcome's stop flag is set.
  void Progress(uint16_t value) override;

 private:
  HWND progressWindow_;
  PumpOutcome* outcome_;
};
