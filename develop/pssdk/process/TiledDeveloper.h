// The development of a raw frame into 8-bit sRGB, tile by tile, whatever the
// colour filter: the visible area in bands of tiles, each band handed to a
// sink or stored in place, progress reported per tile (or row). Beside the input
// frame it needs the output (or one band) and the filter's tile buffers; a
// frame whose rows come from a source is asked for each band's rows first.
//
// Filter is the colour filter's part, a class with
//   Params, the parameters it develops with (cropLeft, cropTop, cropWidth, cropHeight);
//   kTileSize, the side of its tiles;
//   static Validate(params, frameWidth, frameHeight), throwing std::invalid_argument;
//   Filter(frame, params), made once per development;
//   Develop(left, top, width, height, out, rowBytes), the tile of visible pixels at
//   (left, top) to rows of interleaved R, G, B, rowBytes apart, reading the frame
//   through RawFrameView::row no further than kMaxBandReach rows beyond the band;
//   or instead DevelopRows(top, height, out, rowBytes, meter), a band of the whole
//   width, the meter advanced as its pixels are done (kTileSize is then the
//   band's height).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "develop/pssdk/process/BandSink.h"
#include "develop/pssdk/process/ProgressMeter.h"
#include "develop/pssdk/process/RawFrameView.h"

namespace crwprocess {

template <typename Filter, typename = void>
struct DevelopsWholeRows : std::false_type {};
template <typename Filter>
struct DevelopsWholeRows<Filter, std::void_t<decltype(&Filter::DevelopRows)>> : std::true_type {};

template <typename Filter>
class TiledDeveloper {
 public:
  using Params = typename Filter::Params;
  static constexpr int kTileSize = Filter::kTileSize;

  explicit TiledDeveloper(const Params& params) : params_(params) {}

  // Bytes of the result: visible width x height x 3. Throws std::length_error when
  // that does not fit in memory addresses.
  size_t OutputSize() const {
    const uint64_t bytes = static_cast<uint64_t>(params_.cropWidth) * params_.cropHeight * 3;
    if (bytes > std::numeric_limits<size_t>::max() / 2)
      throw std::length_error("developed picture too large");
    return static_cast<size_t>(bytes);
  }

  // Writes OutputSize() bytes to `out`: R,G,B, rows top to bottom, no padding.
  // Throws std::invalid_argument when the frame does not fit the parameters.
  void Develop(const RawFrameView& frame, uint8_t* out,
               const DevelopProgress& progress = {}) const {
    const size_t rowBytes = static_cast<size_t>(params_.cropWidth) * 3;
    Run(
        frame, progress, [&](int first) { return out + static_cast<size_t>(first) * rowBytes; },
        nullptr);
  }

  std::vector<uint8_t> Develop(const RawFrameView& frame,
                               const DevelopProgress& progress = {}) const {
    Filter::Validate(params_, frame.width, frame.height);
    std::vector<uint8_t> out(OutputSize());
    Develop(frame, out.data(), progress);
    return out;
  }

  // The same rows, a band of kTileSize at a time; beside the frame it needs one band.
  void Develop(const RawFrameView& frame, const BandSink& sink,
               const DevelopProgress& progress = {}) const {
    Filter::Validate(params_, frame.width, frame.height);
    std::vector<uint8_t> band(static_cast<size_t>(params_.cropWidth) * 3 * kTileSize);
    Run(
        frame, progress, [&](int) { return band.data(); }, &sink);
  }

 private:
  // bandAt(first row of a band) gives where that band's rows go (rows of width x 3
  // bytes); done, when set, is told of each finished band.
  void Run(const RawFrameView& frame, const DevelopProgress& progress,
           const std::function<uint8_t*(int)>& bandAt, const BandSink* done) const {
    Filter::Validate(params_, frame.width, frame.height);
    if (frame.source == nullptr &&
        (frame.pixels == nullptr || frame.count / frame.width < frame.height))
      throw std::invalid_argument("raw frame smaller than its size");
    OutputSize();  // throws when the picture cannot be addressed

    Filter filter(frame, params_);
    ProgressMeter meter(progress, static_cast<uint64_t>(params_.cropWidth) * params_.cropHeight);
    const int visibleW = static_cast<int>(params_.cropWidth),
              visibleH = static_cast<int>(params_.cropHeight);
    const size_t rowBytes = static_cast<size_t>(visibleW) * 3;
    for (int ty = 0; ty < visibleH; ty += kTileSize) {
      const int th = std::min(kTileSize, visibleH - ty);
      if (frame.source) {
        const int from = std::max(0, ty - kMaxBandReach),
                  to = std::min(visibleH, ty + th + kMaxBandReach);
        frame.source->Load(params_.cropTop + static_cast<uint32_t>(from),
                           params_.cropTop + static_cast<uint32_t>(to));
      }
      uint8_t* const band = bandAt(ty);
      if constexpr (DevelopsWholeRows<Filter>::value) {
        filter.DevelopRows(ty, th, band, rowBytes, meter);
      } else {
        for (int tx = 0; tx < visibleW; tx += kTileSize) {
          const int tw = std::min(kTileSize, visibleW - tx);
          filter.Develop(tx, ty, tw, th, band + static_cast<size_t>(tx) * 3, rowBytes);
          meter.Advance(static_cast<uint64_t>(tw) * static_cast<uint64_t>(th));
        }
      }
      if (done) (*done)(band, ty, th);
    }
  }

  Params params_;
};

}  // namespace crwprocess
