/*
 * Rejects parameters that cannot be developed by throwing std::invalid_argument at the first rule
 * broken. ValidateDevelopParams checks the crop through ValidateVisibleArea, asking for at least 2
 * rows, then the levels, the colour pattern, the multipliers and the matrix.
 */
#include "develop/pssdk/process/DevelopParams.h"

#include <cmath>
#include <stdexcept>

namespace crwprocess {

void ValidateVisibleArea(uint32_t left, uint32_t top, uint32_t width, uint32_t height,
                         uint32_t minRows, uint32_t frameWidth, uint32_t frameHeight) {
  if (width < 2 || height < minRows)
    throw std::invalid_argument("visible area too small to develop");
  // Keeps the pixel arithmetic in int; raw frames are far smaller.
  if (width > kMaxVisibleSide || height > kMaxVisibleSide)
    throw std::invalid_argument("visible area too large");
  // Comparing with frameWidth - left avoids a left + width that could wrap in uint32_t, and the
  // first test keeps that subtraction from going below zero. In a frame 100 wide, left 90 leaves
  // 10, so width 11 is refused.
  if (left > frameWidth || width > frameWidth - left)
    throw std::invalid_argument("visible area wider than the frame");
  if (top > frameHeight || height > frameHeight - top)
    throw std::invalid_argument("visible area taller than the frame");
}

void ValidateDevelopParams(const DevelopParams& p, uint32_t frameWidth, uint32_t frameHeight) {
  ValidateVisibleArea(p.cropLeft, p.cropTop, p.cropWidth, p.cropHeight, 2, frameWidth, frameHeight);
  if (p.white <= p.black) throw std::invalid_argument("white level not above black level");
  // Bayer: the greens on one diagonal, red and blue on the other.
  const bool greensMain = p.cfa[0][0] == kGreen && p.cfa[1][1] == kGreen;
  const bool greensAnti = p.cfa[0][1] == kGreen && p.cfa[1][0] == kGreen;
  // Red and blue sum to 2, but so do two greens (1 + 1), hence the extra demand that the two
  // differ.
  const int others = greensMain ? p.cfa[0][1] + p.cfa[1][0] : p.cfa[0][0] + p.cfa[1][1];
  const bool redAndBlue = greensMain ? p.cfa[0][1] != p.cfa[1][0] : p.cfa[0][0] != p.cfa[1][1];
  if (greensMain == greensAnti || others != kRed + kBlue || !redAndBlue)
    throw std::invalid_argument("CFA pattern is not a Bayer pattern");
  for (double m : p.whiteBalance)
    if (!(m > 0.0) || !std::isfinite(m)) throw std::invalid_argument("white balance not positive");
  for (const auto& row : p.cameraToSrgb)
    for (double v : row)
      if (!std::isfinite(v)) throw std::invalid_argument("colour matrix not finite");
}

}  // namespace crwprocess
