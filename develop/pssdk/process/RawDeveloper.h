// Develops a raw Bayer frame into 8-bit sRGB: black and scale, white balance,
// AHD demosaicing, colour matrix with highlight clipping, sRGB curve.
// Works in small tiles, so beside the input frame it needs the output and a few
// hundred kilobytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "develop/pssdk/process/AhdDemosaic.h"
#include "develop/pssdk/process/CfaTileReader.h"
#include "develop/pssdk/process/ColourConverter.h"
#include "develop/pssdk/process/DevelopParams.h"
#include "develop/pssdk/process/RawFrameView.h"
#include "develop/pssdk/process/TiledDeveloper.h"

namespace crwprocess {

// The Bayer filter's part of the tiled development.
class BayerTiles {
 public:
  using Params = DevelopParams;
  static constexpr int kTileSize = 128;

  static void Validate(const DevelopParams& p, uint32_t frameWidth, uint32_t frameHeight) {
    ValidateDevelopParams(p, frameWidth, frameHeight);
  }

  BayerTiles(const RawFrameView& frame, const DevelopParams& params);
  void Develop(int left, int top, int width, int height, uint8_t* out, size_t rowBytes);

 private:
  CfaTileReader reader_;
  AhdDemosaic demosaic_;
  const ColourConverter converter_;
  std::vector<uint16_t> cfa_;
  std::vector<uint16_t> camera_;
};

using RawDeveloper = TiledDeveloper<BayerTiles>;
extern template class TiledDeveloper<BayerTiles>;

}  // namespace crwprocess
