#include "develop/pssdk/process/CfaTileReader.h"

namespace crwprocess {

namespace {
// Reflects a coordinate into [0, n) about the first and last photosite; the
// reflection keeps the parity, so the CFA colour of a reflected photosite is right.
int Reflect(int v, int n) {
  while (v < 0 || v >= n) {
    if (v < 0) v = -v;
    if (v >= n) v = 2 * (n - 1) - v;
  }
  return v;
}
}  // namespace

CfaTileReader::CfaTileReader(const RawFrameView& frame, const DevelopParams& params, int margin)
    : frame_(frame), params_(params), scaler_(params), margin_(margin) {}

void CfaTileReader::Read(int left, int top, int width, int height, uint16_t* cfa,
                         uint8_t pattern[2][2]) {
  const int bw = width + 2 * margin_, bh = height + 2 * margin_;
  rows_.resize(static_cast<size_t>(bh));
  columns_.resize(static_cast<size_t>(bw));
  gathered_.resize(static_cast<size_t>(bw));
  const int visibleW = static_cast<int>(params_.cropWidth),
            visibleH = static_cast<int>(params_.cropHeight);
  // Reflect gives [0, visible), so the sums stay in the frame.
  for (int y = 0; y < bh; ++y)
    rows_[static_cast<size_t>(y)] =
        params_.cropTop + static_cast<uint32_t>(Reflect(top - margin_ + y, visibleH));
  for (int x = 0; x < bw; ++x)
    columns_[static_cast<size_t>(x)] =
        params_.cropLeft + static_cast<uint32_t>(Reflect(left - margin_ + x, visibleW));
  for (size_t i = 0; i < 2; ++i)
    for (size_t j = 0; j < 2; ++j) pattern[i][j] = ColourAt(params_, rows_[i], columns_[j]);

  // Away from the visible area's edges the tile's columns are contiguous in the frame.
  const bool contiguous = columns_.back() - columns_[0] == static_cast<uint32_t>(bw - 1);
  for (int y = 0; y < bh; ++y) {
    const uint16_t* src = frame_.row(rows_[static_cast<size_t>(y)]);
    uint16_t* dst = cfa + static_cast<size_t>(y) * static_cast<size_t>(bw);
    const uint8_t* colours = pattern[y & 1];
    if (contiguous) {
      scaler_.ScaleRow(src + columns_[0], dst, bw, colours[0], colours[1]);
      continue;
    }
    for (int x = 0; x < bw; ++x)
      gathered_[static_cast<size_t>(x)] = src[columns_[static_cast<size_t>(x)]];
    scaler_.ScaleRow(gathered_.data(), dst, bw, colours[0], colours[1]);
  }
}

}  // namespace crwprocess
