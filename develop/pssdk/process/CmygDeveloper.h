// Develops a raw frame of a four-colour (CMYG) sensor into 8-bit sRGB: black and
// scale, white balance, gradient-directed demosaicing, 4 -> 3 colour matrix with
// clipping, two passes of a median of the colour differences, sRGB curve. Works in
// tiles, so beside the input frame it needs the output and a few hundred kilobytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "develop/pssdk/process/CmygColourConverter.h"
#include "develop/pssdk/process/CmygDevelopParams.h"
#include "develop/pssdk/process/CmygVngDemosaic.h"
#include "develop/pssdk/process/RawFrameView.h"
#include "develop/pssdk/process/TiledDeveloper.h"

namespace crwprocess {

// The four-colour filter's part of the tiled development.
class CmygTiles {
 public:
  using Params = CmygDevelopParams;
  static constexpr int kTileSize = 64;

  static void Validate(const CmygDevelopParams& p, uint32_t frameWidth, uint32_t frameHeight) {
    ValidateCmygDevelopParams(p, frameWidth, frameHeight);
  }

  CmygTiles(const RawFrameView& frame, const CmygDevelopParams& params);
  void Develop(int left, int top, int width, int height, uint8_t* out, size_t rowBytes);

 private:
  const RawFrameView frame_;
  const CmygDevelopParams& params_;
  float factor_[4];  // white balance and scale to 16 bits, after black
  const CmygColourConverter converter_;
  CmygVngDemosaic demosaic_;
  const int period_;
  std::vector<uint16_t> cfa_;
  std::vector<uint16_t> camera_;
  std::vector<float> linear_;
  std::vector<float> red_, blue_;
  std::vector<uint32_t> columns_;
};

using CmygDeveloper = TiledDeveloper<CmygTiles>;
extern template class TiledDeveloper<CmygTiles>;

}  // namespace crwprocess
