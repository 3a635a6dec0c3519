// Cuts rows out of the visible area of a raw frame, scaled and white-balanced,
// with a margin that reaches past the visible area's edges by reflection.
#pragma once

#include <cstdint>
#include <vector>

#include "develop/pssdk/process/CfaScaler.h"
#include "develop/pssdk/process/DevelopParams.h"
#include "develop/pssdk/process/RawFrameView.h"

namespace crwprocess {

class CfaRowReader {
 public:
  // `frame` must hold the visible area of `params` (ValidateDevelopParams).
  CfaRowReader(const RawFrameView& frame, const DevelopParams& params, int margin);

  // The CFA colours from visible row `top`, column 0, both less the margin, as
  // pattern[y & 1][x & 1].
  void Pattern(int top, uint8_t pattern[2][2]) const;

  // Visible row y (reflected when outside the visible area) from column -margin
  // to the width + margin into `cfa`.
  void ReadRow(int y, uint16_t* cfa) const;

 private:
  const RawFrameView frame_;
  const DevelopParams& params_;
  const CfaScaler scaler_;
  const int margin_;
  std::vector<uint32_t> columns_;  // frame columns of a row's values
  // The stretch of them that is contiguous in the frame: all but the reflected ones.
  int firstContiguous_ = 0, endContiguous_ = 0;
};

}  // namespace crwprocess
