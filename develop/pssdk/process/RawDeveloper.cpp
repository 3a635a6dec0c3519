#include "develop/pssdk/process/RawDeveloper.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "develop/pssdk/process/AhdDemosaic.h"
#include "develop/pssdk/process/CfaTileReader.h"
#include "develop/pssdk/process/ColorConverter.h"
#include "develop/pssdk/process/ProgressMeter.h"

namespace crwprocess {

namespace {
constexpr int kMargin = AhdDemosaic::kMargin;

}  // namespace

RawDeveloper::RawDeveloper(const DevelopParams& params) : params_(params) {}

size_t RawDeveloper::OutputSize() const {
  const uint64_t bytes = static_cast<uint64_t>(params_.cropWidth) * params_.cropHeight * 3;
  if (bytes > std::numeric_limits<size_t>::max() / 2) throw std::length_error("developed picture too large");
  return static_cast<size_t>(bytes);
}

std::vector<uint8_t> RawDeveloper::Develop(const RawFrameView& frame, const DevelopProgress& progress) const {
  ValidateDevelopParams(params_, frame.width, frame.height);
  std::vector<uint8_t> out(OutputSize());
  Develop(frame, out.data(), progress);
  return out;
}

void RawDeveloper::Develop(const RawFrameView& frame, uint8_t* out, const DevelopProgress& progress) const {
  const size_t rowBytes = static_cast<size_t>(params_.cropWidth) * 3;
  Run(frame, progress, [&](int first) { return out + static_cast<size_t>(first) * rowBytes; }, nullptr);
}

void RawDeveloper::Develop(const RawFrameView& frame, const BandSink& sink, const DevelopProgress& progress) const {
  ValidateDevelopParams(params_, frame.width, frame.height);
  std::vector<uint8_t> band(static_cast<size_t>(params_.cropWidth) * 3 * kTileSize);
  Run(frame, progress, [&](int) { return band.data(); }, &sink);
}

void RawDeveloper::Run(const RawFrameView& frame, const DevelopProgress& progress,
                      const std::function<uint8_t*(int)>& bandAt, const BandSink* done) const {
  ValidateDevelopParams(params_, frame.width, frame.height);
  if (frame.pixels == nullptr || frame.count / frame.width < frame.height)
    throw std::invalid_argument("raw frame smaller than its size");
  OutputSize();  // throws when the picture cannot be addressed

  CfaTileReader reader(frame, params_, kMargin);
  AhdDemosaic demosaic(params_.cameraToSrgb);
  const ColorConverter converter(params_.cameraToSrgb);
  ProgressMeter meter(progress, static_cast<uint64_t>(params_.cropWidth) * params_.cropHeight);

  const int span = kTileSize + 2 * kMargin;
  std::vector<uint16_t> cfa(static_cast<size_t>(span) * span);
  const size_t planeSize = static_cast<size_t>(kTileSize) * kTileSize;
  std::vector<uint16_t> camera(planeSize * 3);
  uint16_t* const planes[3] = {camera.data(), camera.data() + planeSize, camera.data() + 2 * planeSize};

  const int visibleW = static_cast<int>(params_.cropWidth), visibleH = static_cast<int>(params_.cropHeight);
  for (int ty = 0; ty < visibleH; ty += kTileSize) {
    const int th = std::min(kTileSize, visibleH - ty);
    uint8_t* const band = bandAt(ty);
    for (int tx = 0; tx < visibleW; tx += kTileSize) {
      const int tw = std::min(kTileSize, visibleW - tx);
      uint8_t pattern[2][2];
      reader.Read(tx, ty, tw, th, cfa.data(), pattern);
      demosaic.Run(cfa.data(), tw + 2 * kMargin, th + 2 * kMargin, pattern, planes);
      for (int y = 0; y < th; ++y) {
        uint8_t* dst = band + (static_cast<size_t>(y) * visibleW + tx) * 3;
        const size_t at = static_cast<size_t>(y) * tw;
        converter.ConvertRow(planes[0] + at, planes[1] + at, planes[2] + at, dst, tw);
      }
      meter.Advance(static_cast<uint64_t>(tw) * th);
    }
    if (done) (*done)(band, ty, th);
  }
}

}  // namespace crwprocess
