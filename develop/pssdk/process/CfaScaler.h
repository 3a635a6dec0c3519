// Black subtraction, scaling to the full 16-bit range and white balance in one step.
// Multipliers are normalised so the smallest is 1: every channel then clips at the
// same point, and saturated areas stay neutral instead of turning magenta.
#pragma once

#include <cstdint>

#include "develop/pssdk/process/DevelopParams.h"

namespace crwprocess {

class CfaScaler {
 public:
  explicit CfaScaler(const DevelopParams& params);

  // Out of line, so that every caller gets the library's float arithmetic (SSE2
  // in the 32-bit build, where other units may use the x87 unit).
  uint16_t Scale(uint16_t raw, uint8_t colour) const;

  // `count` photosites of one row, alternating colours `first` and `second`.
  void ScaleRow(const uint16_t* raw, uint16_t* out, int count, uint8_t first, uint8_t second) const;

  float Factor(uint8_t colour) const { return factor_[colour]; }

 private:
  // Integer clamps, so that row loops vectorise (the product stays below 2^31).
  uint16_t ScaleBy(uint16_t raw, float factor) const {
    const int above = static_cast<int>(raw) - black_;
    const int scaled = static_cast<int>(static_cast<float>(above < 0 ? 0 : above) * factor + 0.5f);
    return static_cast<uint16_t>(scaled > 65535 ? 65535 : scaled);
  }

  int black_;
  float factor_[3];
};

}  // namespace crwprocess
