#include "develop/pssdk/process/RawDeveloper.h"

namespace crwprocess {

namespace {
constexpr int kMargin = AhdDemosaic::kMargin;
constexpr int kTile = BayerTiles::kTileSize;
constexpr size_t kPlaneSize = static_cast<size_t>(kTile) * kTile;
}  // namespace

template class TiledDeveloper<BayerTiles>;

BayerTiles::BayerTiles(const RawFrameView& frame, const DevelopParams& params)
    : reader_(frame, params, kMargin),
      demosaic_(params.cameraToSrgb),
      converter_(params.cameraToSrgb),
      cfa_(static_cast<size_t>(kTile + 2 * kMargin) * (kTile + 2 * kMargin)),
      camera_(kPlaneSize * 3) {}

void BayerTiles::Develop(int left, int top, int width, int height, uint8_t* out, size_t rowBytes) {
  uint16_t* const planes[3] = {camera_.data(), camera_.data() + kPlaneSize,
                               camera_.data() + 2 * kPlaneSize};
  uint8_t pattern[2][2];
  reader_.Read(left, top, width, height, cfa_.data(), pattern);
  demosaic_.Run(cfa_.data(), width + 2 * kMargin, height + 2 * kMargin, pattern, planes);
  for (int y = 0; y < height; ++y) {
    const size_t at = static_cast<size_t>(y) * static_cast<size_t>(width);
    converter_.ConvertRow(planes[0] + at, planes[1] + at, planes[2] + at,
                          out + static_cast<size_t>(y) * rowBytes, width);
  }
}

}  // namespace crwprocess
