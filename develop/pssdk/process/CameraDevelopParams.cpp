/*
 * Turns a camera table entry, optionally with a raw frame and a recorded white balance, into
 * development parameters. Crop and colour pattern are filled in first, then black and white,
 * because the black measurement reads the crop and the grey-world average reads all of them. One
 * shared choice picks the white balance source, and the query for whether the frame is needed uses
 * the same one.
 */
#include "develop/pssdk/process/CameraDevelopParams.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace crwprocess {

namespace {
bool AllPositive(const std::array<double, 3>& m) {
  // NaN fails the comparison and infinity the second test; one bad multiplier rejects all three.
  return std::all_of(m.begin(), m.end(), [](double v) { return v > 0.0 && std::isfinite(v); });
}

// A matrix of zeros counts as none, and cameraToSrgb then keeps its default.
bool HasMatrix(const CameraModel& model) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if (model.colourMatrix[r][c] != 0) return true;
  return false;
}

Matrix3 ModelMatrix(const CameraModel& model) {
  Matrix3 m{};
  for (size_t r = 0; r < 3; ++r)
    for (size_t c = 0; c < 3; ++c) m[r][c] = model.colourMatrix[r][c];
  return m;
}

// "RGBG": index 3 is the second green.
uint8_t RgbColour(unsigned index) {
  return index == 3 ? static_cast<uint8_t>(kGreen) : static_cast<uint8_t>(index);
}
}  // namespace

int MeasureBlackLevel(const CfaImage& frame, const DevelopParams& params) {
  // The outermost masked columns are often brighter (readout edge); skip two.
  constexpr uint32_t kSkip = 2;
  // With two or fewer columns left of the crop, none remain after the skip.
  if (params.cropLeft <= kSkip || frame.width < params.cropLeft) return -1;
  const uint32_t rowEnd = std::min(frame.height, params.cropTop + params.cropHeight);
  uint64_t sum = 0, count = 0;
  for (uint32_t y = params.cropTop; y < rowEnd; ++y)
    for (uint32_t x = kSkip; x < params.cropLeft; ++x) {
      sum += frame.at(x, y);
      ++count;
    }
  if (count == 0) return -1;
  // Adding half the count rounds to nearest: sum 1030 over 8 photosites gives 1034 / 8 = 129,
  // where plain division would give 128.
  return static_cast<int>((sum + count / 2) / count);
}

std::array<double, 3> GreyWorldMultipliers(const CfaImage& frame, const DevelopParams& params) {
  double sum[3] = {0, 0, 0};
  uint64_t count[3] = {0, 0, 0};
  const uint32_t rowEnd = std::min(frame.height, params.cropTop + params.cropHeight);
  const uint32_t colEnd = std::min(frame.width, params.cropLeft + params.cropWidth);
  for (uint32_t y = params.cropTop; y < rowEnd; ++y)
    for (uint32_t x = params.cropLeft; x < colEnd; ++x) {
      const uint16_t v = frame.at(x, y);
      // Clipped values would pull the averages together; dropping those at or below black keeps
      // the difference below positive.
      if (v >= params.white || v <= params.black) continue;
      const uint8_t c = ColourAt(params, y, x);
      sum[c] += v - params.black;
      ++count[c];
    }
  std::array<double, 3> mean;
  for (size_t c = 0; c < 3; ++c) {
    // A colour without usable photosites would divide by zero, so all three multipliers fall back
    // to neutral.
    if (count[c] == 0 || sum[c] <= 0) return {1.0, 1.0, 1.0};
    mean[c] = sum[c] / static_cast<double>(count[c]);
  }
  // Green is the reference: means of 500, 1000 and 800 give 2.0, 1.0 and 1.25.
  return {mean[1] / mean[0], 1.0, mean[1] / mean[2]};
}

namespace {

std::array<double, 3> Daylight(const CameraModel& model) {
  return {model.daylightWb[0], model.daylightWb[1], model.daylightWb[2]};
}

enum class WhiteBalanceSource { AsShot, Daylight, Matrix, Frame };

// The one order of preference, so that the whole-frame decision and the
// development agree.
WhiteBalanceSource ChooseWhiteBalance(const CameraModel& model,
                                      const std::array<double, 3>* asShot) {
  // A record with a zero or non-finite entry is passed over as if there were none.
  if (asShot && AllPositive(*asShot)) return WhiteBalanceSource::AsShot;
  if (AllPositive(Daylight(model))) return WhiteBalanceSource::Daylight;
  if (HasMatrix(model)) return WhiteBalanceSource::Matrix;
  return WhiteBalanceSource::Frame;
}

}  // namespace

bool WhiteBalanceFromFrame(const CameraModel& model, const std::array<double, 3>* asShot) {
  return ChooseWhiteBalance(model, asShot) == WhiteBalanceSource::Frame;
}

DevelopParams DevelopParamsFor(const CameraModel& model, const CfaImage* frame,
                               const std::array<double, 3>* asShot) {
  if (model.colours != 3) throw std::invalid_argument("not an RGB sensor");
  DevelopParams p;
  p.cropLeft = model.crop.left;
  p.cropTop = model.crop.top;
  p.cropWidth = model.crop.width;
  p.cropHeight = model.crop.height;
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 2; ++x) {
      const uint8_t c = RgbColour(CfaColourIndexRaw(model, x, y));
      if (y < 2) p.cfa[y][x] = c;
      // Rows 0 and 1 have just been stored and match themselves; rows 2 to 7 must repeat them, row
      // 5 being compared with row 1.
      if (c != p.cfa[y & 1][x]) throw std::invalid_argument("CFA pattern repeats beyond 2x2");
    }
  p.black = model.blackLevel;
  p.white = model.whiteLevel;
  if (frame) {
    const int measured = MeasureBlackLevel(*frame, p);
    // Rejects both the -1 for no masked columns and a mean that reaches white, which would leave
    // no range to scale.
    if (measured >= 0 && measured < p.white) p.black = static_cast<uint16_t>(measured);
  }

  const bool hasMatrix = HasMatrix(model);
  if (hasMatrix) p.cameraToSrgb = CameraToSrgb(ModelMatrix(model));
  switch (ChooseWhiteBalance(model, asShot)) {
    case WhiteBalanceSource::AsShot:
      p.whiteBalance = *asShot;
      break;
    case WhiteBalanceSource::Daylight:
      p.whiteBalance = Daylight(model);
      break;
    case WhiteBalanceSource::Matrix:
      p.whiteBalance = D65Multipliers(ModelMatrix(model));
      break;
    case WhiteBalanceSource::Frame:
      // Must follow the black level above, which the average subtracts. Without a frame the
      // default balance stays.
      if (frame) p.whiteBalance = GreyWorldMultipliers(*frame, p);
      break;
  }
  return p;
}

}  // namespace crwprocess
