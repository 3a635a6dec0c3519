// Develops a raw frame of a four-colour (CMYG) sensor into 8-bit sRGB: black and
// scale, white balance, gradient-directed demosaicing, 4 -> 3 colour matrix with
// clipping, two passes of a median of the colour differences, sRGB curve. Works in tiles, so beside the input frame it needs the
// output and a few hundred kilobytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "develop/pssdk/process/CmygDevelopParams.h"
#include "develop/pssdk/process/BandSink.h"
#include "develop/pssdk/process/ProgressMeter.h"
#include "develop/pssdk/process/RawFrameView.h"

namespace crwprocess {

class CmygDeveloper {
 public:
  static constexpr int kTileSize = 64;

  explicit CmygDeveloper(const CmygDevelopParams& params);

  // Bytes of the result: visible width x height x 3. Throws std::length_error when
  // that does not fit in memory addresses.
  size_t OutputSize() const;

  // Writes OutputSize() bytes to `out`: R,G,B, rows top to bottom, no padding.
  // Throws std::invalid_argument when the frame does not fit the parameters.
  void Develop(const RawFrameView& frame, uint8_t* out, const DevelopProgress& progress = {}) const;
  std::vector<uint8_t> Develop(const RawFrameView& frame, const DevelopProgress& progress = {}) const;
  // The same rows, a band of kTileSize at a time; beside the frame it needs one band.
  void Develop(const RawFrameView& frame, const BandSink& sink, const DevelopProgress& progress = {}) const;

 private:
  // bandAt(first row of a band) gives where that band's rows go (rows of width x 3
  // bytes); done, when set, is told of each finished band.
  void Run(const RawFrameView& frame, const DevelopProgress& progress,
           const std::function<uint8_t*(int)>& bandAt, const BandSink* done) const;

  CmygDevelopParams params_;
};

}  // namespace crwprocess
