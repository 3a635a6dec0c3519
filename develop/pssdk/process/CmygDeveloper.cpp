#include "develop/pssdk/process/CmygDeveloper.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "develop/pssdk/process/CmygColorConverter.h"
#include "develop/pssdk/process/CmygVngDemosaic.h"
#include "develop/pssdk/process/DemosaicKernels.h"
#include "develop/pssdk/process/SrgbCurve.h"

namespace crwprocess {

namespace {
// Two passes of a 3x3 median of the colour differences R - G and B - G remove most
// false colour that the demosaic leaves at fine detail; each pass reads one pixel more.
constexpr int kMedianPasses = 2;
constexpr int kMargin = CmygVngDemosaic::kMargin + kMedianPasses;

// Folds a coordinate into [0, n) by whole pattern periods, so that a photosite
// beyond the edge is replaced by the nearest one of the same colour.
int Fold(int v, int n, int period) {
  while (v < 0) v += period;
  while (v >= n) v -= period;
  return v;
}

// Black subtraction, scaling to 16 bits and white balance; the smallest multiplier
// is 1, so that every colour clips at the same point and highlights stay neutral.
class QuadScaler {
 public:
  explicit QuadScaler(const CmygDevelopParams& p) : black_(p.black) {
    const auto& wb = p.whiteBalance;
    const double least = *std::min_element(wb.begin(), wb.end());
    const double range = static_cast<double>(p.white) - p.black;
    for (int c = 0; c < 4; ++c) factor_[c] = static_cast<float>(wb[c] / least * 65535.0 / range);
  }
  uint16_t Scale(uint16_t raw, unsigned colour) const {
    const int above = static_cast<int>(raw) - black_;
    const int scaled = static_cast<int>(static_cast<float>(above < 0 ? 0 : above) * factor_[colour] + 0.5f);
    return static_cast<uint16_t>(scaled > 65535 ? 65535 : scaled);
  }

 private:
  int black_;
  float factor_[4];
};
}  // namespace

CmygDeveloper::CmygDeveloper(const CmygDevelopParams& params) : params_(params) {}

size_t CmygDeveloper::OutputSize() const {
  const uint64_t bytes = static_cast<uint64_t>(params_.cropWidth) * params_.cropHeight * 3;
  if (bytes > std::numeric_limits<size_t>::max() / 2) throw std::length_error("developed picture too large");
  return static_cast<size_t>(bytes);
}

std::vector<uint8_t> CmygDeveloper::Develop(const RawFrameView& frame, const DevelopProgress& progress) const {
  ValidateCmygDevelopParams(params_, frame.width, frame.height);
  std::vector<uint8_t> out(OutputSize());
  Develop(frame, out.data(), progress);
  return out;
}

void CmygDeveloper::Develop(const RawFrameView& frame, uint8_t* out, const DevelopProgress& progress) const {
  const size_t rowBytes = static_cast<size_t>(params_.cropWidth) * 3;
  Run(frame, progress, [&](int first) { return out + static_cast<size_t>(first) * rowBytes; }, nullptr);
}

void CmygDeveloper::Develop(const RawFrameView& frame, const BandSink& sink, const DevelopProgress& progress) const {
  ValidateCmygDevelopParams(params_, frame.width, frame.height);
  std::vector<uint8_t> band(static_cast<size_t>(params_.cropWidth) * 3 * kTileSize);
  Run(frame, progress, [&](int) { return band.data(); }, &sink);
}

void CmygDeveloper::Run(const RawFrameView& frame, const DevelopProgress& progress,
                      const std::function<uint8_t*(int)>& bandAt, const BandSink* done) const {
  ValidateCmygDevelopParams(params_, frame.width, frame.height);
  if (frame.pixels == nullptr || frame.count / frame.width < frame.height)
    throw std::invalid_argument("raw frame smaller than its size");
  OutputSize();

  const QuadScaler scaler(params_);
  const CmygColorConverter converter(params_.cameraToSrgb);
  CmygVngDemosaic demosaic;
  ProgressMeter meter(progress, static_cast<uint64_t>(params_.cropWidth) * params_.cropHeight);
  const int period = static_cast<int>(PatternPeriod(params_));

  const int span = kTileSize + 2 * kMargin;
  std::vector<uint16_t> cfa(static_cast<size_t>(span) * span);
  // The demosaiced area: the tile and the medians' margin.
  const int inner = kTileSize + 2 * kMedianPasses;
  const size_t planeSize = static_cast<size_t>(inner) * inner;
  std::vector<uint16_t> camera(planeSize * 4);
  uint16_t* const planes[4] = {camera.data(), camera.data() + planeSize, camera.data() + 2 * planeSize,
                               camera.data() + 3 * planeSize};
  std::vector<float> linear(planeSize * 5);
  float* const green = linear.data();
  float* differences[2] = {linear.data() + planeSize, linear.data() + 2 * planeSize};
  float* filtered[2] = {linear.data() + 3 * planeSize, linear.data() + 4 * planeSize};
  std::vector<float> red(kTileSize), blue(kTileSize);
  std::vector<uint32_t> columns(span);
  const int visibleW = static_cast<int>(params_.cropWidth), visibleH = static_cast<int>(params_.cropHeight);
  for (int ty = 0; ty < visibleH; ty += kTileSize) {
    const int th = std::min(kTileSize, visibleH - ty);
    uint8_t* const band = bandAt(ty);
    for (int tx = 0; tx < visibleW; tx += kTileSize) {
      const int tw = std::min(kTileSize, visibleW - tx);
      const int bw = tw + 2 * kMargin, bh = th + 2 * kMargin;
      // The tile's pattern: the visible one from the tile's first photosite on;
      // folding by whole periods keeps it beyond the edges.
      uint8_t pattern[8][2];
      const int top = ty - kMargin, left = tx - kMargin;
      for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 2; ++c)
          pattern[r][c] = static_cast<uint8_t>(
              CmygColourAt(params_, static_cast<uint32_t>(top + r + 8), static_cast<uint32_t>(left + c + 2)));
      for (int x = 0; x < bw; ++x) columns[x] = params_.cropLeft + Fold(left + x, visibleW, 2);
      for (int y = 0; y < bh; ++y) {
        const int vy = Fold(top + y, visibleH, period);
        const uint16_t* src = frame.pixels + static_cast<size_t>(params_.cropTop + vy) * frame.width;
        uint16_t* dst = cfa.data() + static_cast<size_t>(y) * bw;
        const uint8_t* colours = pattern[y & 7];
        for (int x = 0; x < bw; ++x) dst[x] = scaler.Scale(src[columns[x]], colours[x & 1]);
      }
      demosaic.Run(cfa.data(), bw, bh, pattern, planes);
      const int iw = tw + 2 * kMedianPasses, ih = th + 2 * kMedianPasses;
      for (int y = 0; y < ih; ++y) {
        const size_t at = static_cast<size_t>(y) * iw;
        const uint16_t* const row[4] = {planes[0] + at, planes[1] + at, planes[2] + at, planes[3] + at};
        float* r = differences[0] + at;
        float* g = green + at;
        float* b = differences[1] + at;
        converter.LinearRow(row, r, g, b, iw);
        for (int x = 0; x < iw; ++x) {
          r[x] -= g[x];
          b[x] -= g[x];
        }
      }
      // Each pass shrinks the valid area by a pixel on every side.
      for (int pass = 1; pass <= kMedianPasses; ++pass)
        for (int c = 0; c < 2; ++c) {
          for (int y = pass; y < ih - pass; ++y) {
            const float* mid = differences[c] + static_cast<size_t>(y) * iw;
            demosaic::MedianRow(mid - iw, mid, mid + iw, filtered[c] + static_cast<size_t>(y) * iw, pass, iw - pass);
          }
          std::swap(differences[c], filtered[c]);
        }
      for (int y = 0; y < th; ++y) {
        const size_t at = static_cast<size_t>(y + kMedianPasses) * iw + kMedianPasses;
        const float* g = green + at;
        for (int x = 0; x < tw; ++x) {
          red[x] = g[x] + differences[0][at + x];
          blue[x] = g[x] + differences[1][at + x];
        }
        uint8_t* dst = band + (static_cast<size_t>(y) * visibleW + tx) * 3;
        EncodeSrgbRow(red.data(), g, blue.data(), dst, tw);
      }
      meter.Advance(static_cast<uint64_t>(tw) * th);
    }
    if (done) (*done)(band, ty, th);
  }
}

}  // namespace crwprocess
