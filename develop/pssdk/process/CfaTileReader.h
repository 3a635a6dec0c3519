// Cuts tiles out of the visible area of a raw frame, scaled and white-balanced, with
// a margin that reaches past the visible area's edges by reflection.
#pragma once

#include <cstdint>
#include <vector>

#include "develop/pssdk/process/CfaScaler.h"
#include "develop/pssdk/process/DevelopParams.h"
#include "develop/pssdk/process/RawFrameView.h"

namespace crwprocess {

class CfaTileReader {
 public:
  // `frame` must hold the visible area of `params` (ValidateDevelopParams).
  CfaTileReader(const RawFrameView& frame, const DevelopParams& params, int margin);

  // The tile of width x height visible pixels at (left, top), plus the margin on every
  // side, into `cfa` (rows of width + 2 margin); `pattern` gets the tile's CFA colours.
  void Read(int left, int top, int width, int height, uint16_t* cfa, uint8_t pattern[2][2]);

 private:
  const RawFrameView frame_;
  const DevelopParams& params_;
  const CfaScaler scaler_;
  const int margin_;
  std::vector<uint32_t> rows_, columns_;  // frame coordinates of the tile's rows and columns
  std::vector<uint16_t> gathered_;        // one row's photosites where its columns are reflected
};

}  // namespace crwprocess
