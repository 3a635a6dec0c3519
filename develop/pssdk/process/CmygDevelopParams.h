// What the developer needs to know about one raw frame of a four-colour sensor
// (cyan, magenta, yellow, green), and how a camera model's record gives it.
#pragma once

#include <array>
#include <cstddef>  // CfaImage.h uses size_t
#include <cstdint>

#include "develop/pssdk/process/QuadColourMatrix.h"
#include "develop/pssdk/raw/CameraTable.h"
#include "develop/pssdk/raw/CfaImage.h"

namespace crwprocess {

struct CmygDevelopParams {
  // Visible area inside the full raw frame.
  uint32_t cropLeft = 0;
  uint32_t cropTop = 0;
  uint32_t cropWidth = 0;
  uint32_t cropHeight = 0;
  // Colour index (0..3) of visible pixel (row & 7, column & 1), counted from the
  // visible area's top-left, as the camera table's filter word gives it.
  uint8_t pattern[8][2] = {{0, 1}, {3, 2}, {0, 1}, {3, 2}, {0, 1}, {3, 2}, {0, 1}, {3, 2}};
  uint16_t black = 0;
  uint16_t white = 65535;
  // Multipliers per colour index after black subtraction; only their ratios matter.
  std::array<double, 4> whiteBalance = {1.0, 1.0, 1.0, 1.0};
  // White-balanced camera colours -> linear sRGB; (1,1,1,1) -> (1,1,1).
  Matrix34 cameraToSrgb = {
      {{0.25, 0.25, 0.25, 0.25}, {0.25, 0.25, 0.25, 0.25}, {0.25, 0.25, 0.25, 0.25}}};
  // sRGB -> white-balanced camera colours, for synthesising frames.
  Matrix43 srgbToCamera = {{{1.0 / 3, 1.0 / 3, 1.0 / 3},
                            {1.0 / 3, 1.0 / 3, 1.0 / 3},
                            {1.0 / 3, 1.0 / 3, 1.0 / 3},
                            {1.0 / 3, 1.0 / 3, 1.0 / 3}}};
};

inline unsigned CmygColourAt(const CmygDevelopParams& p, uint32_t visibleRow,
                             uint32_t visibleColumn) {
  return p.pattern[visibleRow & 7][visibleColumn & 1];
}

// Rows after which the pattern repeats: 2, 4 or 8.
unsigned PatternPeriod(const CmygDevelopParams& p);

// Throws std::invalid_argument when the parameters do not fit a frame of this size
// or cannot be developed: visible area under 2 columns or one pattern period of
// rows, or over kMaxVisibleSide; white not above black; a pattern with a 2x2 window
// that lacks one of the four colours; multipliers not positive; matrices not finite.
void ValidateCmygDevelopParams(const CmygDevelopParams& p, uint32_t frameWidth,
                               uint32_t frameHeight);

// White balance, first that applies: `asShot` (per colour index, when the file has
// it), the model's daylight multipliers, those that make D65 neutral under the
// model's matrix. Black: the mean of the masked columns left of the visible area
// when `frame` has them, else the nominal level. Throws std::invalid_argument for
// a model that is not a four-colour sensor or has no matrix.
CmygDevelopParams CmygDevelopParamsFor(const CameraModel& model, const CfaImage* frame = nullptr,
                                       const std::array<double, 4>* asShot = nullptr);

}  // namespace crwprocess
