// Develops a raw Bayer frame into 8-bit sRGB: black and scale, white balance,
// AHD demosaicing, colour matrix with highlight clipping, sRGB curve.
// Works row by row, so beside the input frame it needs the output (or one band)
// and a few hundred kilobytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "develop/pssdk/process/AhdDemosaic.h"
#include "develop/pssdk/process/CfaRowReader.h"
#include "develop/pssdk/process/ColourConverter.h"
#include "develop/pssdk/process/DevelopParams.h"
#include "develop/pssdk/process/ProgressMeter.h"
#include "develop/pssdk/process/RawFrameView.h"
#include "develop/pssdk/process/TiledDeveloper.h"

namespace crwprocess {

// The Bayer filter's part of the tiled development: bands of the whole width,
// the demosaicing going on from one band into the next.
class BayerTiles {
 public:
  using Params = DevelopParams;
  static constexpr int kTileSize = 128;  // rows per band

  static void Validate(const DevelopParams& p, uint32_t frameWidth, uint32_t frameHeight) {
    ValidateDevelopParams(p, frameWidth, frameHeight);
  }

  BayerTiles(const RawFrameView& frame, const DevelopParams& params);
  // Visible rows top .. top + height to rows of R, G, B rowBytes apart, `meter`
  // advanced by each row's pixels.
  void DevelopRows(int top, int height, uint8_t* out, size_t rowBytes, ProgressMeter& meter);

 private:
  CfaRowReader reader_;
  AhdDemosaic demosaic_;
  const ColourConverter converter_;
  const int width_;
  int next_ = -1;  // the visible row the demosaicing gives next, -1 before it starts
  int read_ = 0;   // the visible row it takes next
};

using RawDeveloper = TiledDeveloper<BayerTiles>;
extern template class TiledDeveloper<BayerTiles>;

}  // namespace crwprocess
