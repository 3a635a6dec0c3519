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

  uint16_t Scale(uint16_t raw, uint8_t colour) const {
    const int v = static_cast<int>(raw) - black_;
    if (v <= 0) return 0;
    const float scaled = static_cast<float>(v) * factor_[colour] + 0.5f;
    return scaled >= 65535.0f ? 65535 : static_cast<uint16_t>(scaled);
  }

  float Factor(uint8_t colour) const { return factor_[colour]; }

 private:
  int black_;
  float factor_[3];
};

}  // namespace crwprocess
