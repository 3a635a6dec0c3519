// What the developer needs to know about one raw frame.
#pragma once

#include <array>
#include <cstdint>

#include "develop/pssdk/process/ColourMatrix.h"

namespace crwprocess {

enum CfaColour : uint8_t { kRed = 0, kGreen = 1, kBlue = 2 };

struct DevelopParams {
  // Visible area inside the full raw frame.
  uint32_t cropLeft = 0;
  uint32_t cropTop = 0;
  uint32_t cropWidth = 0;
  uint32_t cropHeight = 0;
  // Colour of the photosite at full-frame (row & 1, column & 1).
  uint8_t cfa[2][2] = {{kRed, kGreen}, {kGreen, kBlue}};
  uint16_t black = 0;
  uint16_t white = 65535;
  // Multipliers applied after black subtraction; only their ratios matter.
  std::array<double, 3> whiteBalance = {1.0, 1.0, 1.0};
  // White-balanced camera RGB -> linear sRGB; rows sum to 1.
  Matrix3 cameraToSrgb = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
};

constexpr uint32_t kMaxVisibleSide = 1u << 20;

inline uint8_t ColourAt(const DevelopParams& p, uint32_t row, uint32_t column) {
  return p.cfa[row & 1][column & 1];
}

// Throws std::invalid_argument unless the visible area of width x height at
// (left, top), at least 2 columns and minRows rows and at most kMaxVisibleSide
// a side, lies inside a frame of this size. The rule of both colour filters.
void ValidateVisibleArea(uint32_t left, uint32_t top, uint32_t width, uint32_t height,
                         uint32_t minRows, uint32_t frameWidth, uint32_t frameHeight);

// Throws std::invalid_argument when the parameters do not fit a frame of this size
// or cannot be developed (crop under 2x2 or over kMaxVisibleSide, white not above black, a pattern
// that is not Bayer, multipliers not positive).
void ValidateDevelopParams(const DevelopParams& p, uint32_t frameWidth, uint32_t frameHeight);

}  // namespace crwprocess
