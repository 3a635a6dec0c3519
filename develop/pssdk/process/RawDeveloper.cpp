#include "develop/pssdk/process/RawDeveloper.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "develop/pssdk/process/AhdDemosaic.h"
#include "develop/pssdk/process/CfaScaler.h"
#include "develop/pssdk/process/ColorConverter.h"

namespace crwprocess {

namespace {
constexpr int kMargin = AhdDemosaic::kMargin;

// Reflects a coordinate into [0, n) about the first and last photosite; the
// reflection keeps the parity, so the CFA colour of a reflected photosite is right.
int Reflect(int v, int n) {
  while (v < 0 || v >= n) {
    if (v < 0) v = -v;
    if (v >= n) v = 2 * (n - 1) - v;
  }
  return v;
}

class ProgressMeter {
 public:
  ProgressMeter(const DevelopProgress& callback, uint64_t total) : callback_(callback), total_(total) {}
  void Advance(uint64_t units) {
    done_ += units;
    const unsigned percent = static_cast<unsigned>(done_ * 100 / total_);
    while (reported_ < percent) {
      ++reported_;
      if (callback_) callback_(reported_);
    }
  }

 private:
  const DevelopProgress& callback_;
  uint64_t total_;
  uint64_t done_ = 0;
  unsigned reported_ = 0;
};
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
  ValidateDevelopParams(params_, frame.width, frame.height);
  if (frame.pixels == nullptr || frame.count / frame.width < frame.height)
    throw std::invalid_argument("raw frame smaller than its size");
  OutputSize();  // throws when the picture cannot be addressed

  const CfaScaler scaler(params_);
  AhdDemosaic demosaic(params_.cameraToSrgb);
  const ColorConverter converter(params_.cameraToSrgb);
  ProgressMeter meter(progress, static_cast<uint64_t>(params_.cropWidth) * params_.cropHeight);

  const int cropW = static_cast<int>(params_.cropWidth);
  const int cropH = static_cast<int>(params_.cropHeight);
  const int span = kTileSize + 2 * kMargin;
  std::vector<uint16_t> cfa(static_cast<size_t>(span) * span);
  const size_t planeSize = static_cast<size_t>(kTileSize) * kTileSize;
  std::vector<uint16_t> camera(planeSize * 3);
  uint16_t* const planes[3] = {camera.data(), camera.data() + planeSize, camera.data() + 2 * planeSize};
  std::vector<uint32_t> columns(span);
  std::vector<uint32_t> rows(span);

  for (int ty = 0; ty < cropH; ty += kTileSize) {
    const int th = std::min(kTileSize, cropH - ty);
    const int bh = th + 2 * kMargin;
    for (int y = 0; y < bh; ++y) rows[y] = params_.cropTop + Reflect(ty - kMargin + y, cropH);
    for (int tx = 0; tx < cropW; tx += kTileSize) {
      const int tw = std::min(kTileSize, cropW - tx);
      const int bw = tw + 2 * kMargin;
      for (int x = 0; x < bw; ++x) columns[x] = params_.cropLeft + Reflect(tx - kMargin + x, cropW);

      uint8_t pattern[2][2];
      for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) pattern[i][j] = ColourAt(params_, rows[i], columns[j]);
      // Inside the visible area the tile's columns are contiguous in the frame.
      const bool contiguous = columns[bw - 1] - columns[0] == static_cast<uint32_t>(bw - 1);
      for (int y = 0; y < bh; ++y) {
        const uint16_t* src = frame.pixels + static_cast<size_t>(rows[y]) * frame.width;
        uint16_t* dst = cfa.data() + static_cast<size_t>(y) * bw;
        const uint8_t* colours = pattern[y & 1];
        if (contiguous) {
          scaler.ScaleRow(src + columns[0], dst, bw, colours[0], colours[1]);
          continue;
        }
        for (int x = 0; x < bw; ++x) dst[x] = scaler.Scale(src[columns[x]], colours[x & 1]);
      }

      demosaic.Run(cfa.data(), bw, bh, pattern, planes);
      for (int y = 0; y < th; ++y) {
        uint8_t* dst = out + (static_cast<size_t>(ty + y) * cropW + tx) * 3;
        const size_t at = static_cast<size_t>(y) * tw;
        converter.ConvertRow(planes[0] + at, planes[1] + at, planes[2] + at, dst, tw);
      }
      meter.Advance(static_cast<uint64_t>(tw) * th);
    }
  }
}

}  // namespace crwprocess
