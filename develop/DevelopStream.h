// The memory stream into which the SDK develops a picture. Its progress
// reports step the progress bar, keep the thread's windows alive and turn
// the Escape key into a cancellation.
#pragma once

#include <windows.h>

#include <cstdint>

#include "develop/pssdk/pslImageMemoryStream.h"

class DevelopStream : public pslImageMemoryStream {
 public:
  static constexpr uint32_t kInitialCapacity = 921600;  // 640 x 480 x 3
  static constexpr uint32_t kGrowthStep = 128000;
  static constexpr int kMessagesPerReport = 10;

  DevelopStream(HWND progressWindow, uint32_t initialCapacity, uint32_t growthStep)
      : pslImageMemoryStream(initialCapacity, growthStep), progressWindow_(progressWindow) {}

  // Throws psCException 0x1000005 when the Escape key is released.
  void Progress(uint16_t value) override;

 private:
  HWND progressWindow_;
};
