#include "develop/pssdk/process/RawDeveloper.h"

namespace crwprocess {

namespace {
constexpr int kMargin = AhdDemosaic::kMargin;
}  // namespace

template class TiledDeveloper<BayerTiles>;

BayerTiles::BayerTiles(const RawFrameView& frame, const DevelopParams& params)
    : reader_(frame, params, kMargin),
      demosaic_(params.cameraToSrgb),
      converter_(params.cameraToSrgb),
      width_(static_cast<int>(params.cropWidth)) {}

void BayerTiles::DevelopRows(int top, int height, uint8_t* out, size_t rowBytes,
                             ProgressMeter& meter) {
  // The next band goes on from the rows the demosaicing holds; any other starts
  // it afresh, its margin above read again.
  if (top != next_) {
    uint8_t pattern[2][2];
    reader_.Pattern(top, pattern);
    demosaic_.Start(width_ + 2 * kMargin, pattern);
    read_ = top - kMargin;
  }
  for (int y = 0; y < height; ++y) {
    do reader_.ReadRow(read_++, demosaic_.NextRow());
    while (!demosaic_.Push());
    converter_.ConvertRow(demosaic_.Output(kRed), demosaic_.Output(kGreen), demosaic_.Output(kBlue),
                          out + static_cast<size_t>(y) * rowBytes, width_);
    meter.Advance(static_cast<uint64_t>(width_));
  }
  next_ = top + height;
}

}  // namespace crwprocess
