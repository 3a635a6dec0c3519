#include "develop/pssdk/process/CfaRowReader.h"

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

CfaRowReader::CfaRowReader(const RawFrameView& frame, const DevelopParams& params, int margin)
    : frame_(frame), params_(params), scaler_(params), margin_(margin) {
  const int visibleW = static_cast<int>(params_.cropWidth), count = visibleW + 2 * margin;
  columns_.resize(static_cast<size_t>(count));
  // Reflect gives [0, visible), so the sums stay in the frame.
  for (int x = 0; x < count; ++x)
    columns_[static_cast<size_t>(x)] =
        params_.cropLeft + static_cast<uint32_t>(Reflect(x - margin, visibleW));
  // The longest run of columns one after the other.
  endContiguous_ = 1;
  for (int x = 1, run = 0; x <= count; ++x) {
    if (x < count && columns_[static_cast<size_t>(x)] == columns_[static_cast<size_t>(x) - 1] + 1)
      continue;
    if (x - run > endContiguous_ - firstContiguous_) {
      firstContiguous_ = run;
      endContiguous_ = x;
    }
    run = x;
  }
}

void CfaRowReader::Pattern(int top, uint8_t pattern[2][2]) const {
  const int visibleH = static_cast<int>(params_.cropHeight);
  for (size_t i = 0; i < 2; ++i)
    for (size_t j = 0; j < 2; ++j)
      pattern[i][j] = ColourAt(
          params_,
          params_.cropTop +
              static_cast<uint32_t>(Reflect(top - margin_ + static_cast<int>(i), visibleH)),
          columns_[j]);
}

void CfaRowReader::ReadRow(int y, uint16_t* cfa) const {
  const uint32_t row =
      params_.cropTop + static_cast<uint32_t>(Reflect(y, static_cast<int>(params_.cropHeight)));
  const uint16_t* src = frame_.row(row);
  const uint8_t colours[2] = {ColourAt(params_, row, columns_[0]),
                              ColourAt(params_, row, columns_[1])};
  // Scaling keeps each value's colour, so the reflected columns are scaled one by one.
  const int from = firstContiguous_, to = endContiguous_, count = static_cast<int>(columns_.size());
  scaler_.ScaleRow(src + columns_[static_cast<size_t>(from)], cfa + from, to - from,
                   colours[from & 1], colours[(from + 1) & 1]);
  auto one = [&](int x) {
    cfa[x] = scaler_.Scale(src[columns_[static_cast<size_t>(x)]], colours[x & 1]);
  };
  for (int x = 0; x < from; ++x) one(x);
  for (int x = to; x < count; ++x) one(x);
}

}  // namespace crwprocess
