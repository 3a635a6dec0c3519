#include "develop/pssdk/process/DevelopParams.h"

#include <cmath>
#include <stdexcept>

namespace crwprocess {

void ValidateDevelopParams(const DevelopParams& p, uint32_t frameWidth, uint32_t frameHeight) {
  if (p.cropWidth < 2 || p.cropHeight < 2) throw std::invalid_argument("visible area under 2x2");
  // Keeps the pixel arithmetic in int; raw frames are far smaller.
  if (p.cropWidth > kMaxVisibleSide || p.cropHeight > kMaxVisibleSide) throw std::invalid_argument("visible area too large");
  if (p.cropLeft > frameWidth || p.cropWidth > frameWidth - p.cropLeft)
    throw std::invalid_argument("visible area wider than the frame");
  if (p.cropTop > frameHeight || p.cropHeight > frameHeight - p.cropTop)
    throw std::invalid_argument("visible area taller than the frame");
  if (p.white <= p.black) throw std::invalid_argument("white level not above black level");
  // Bayer: the greens on one diagonal, red and blue on the other.
  const bool greensMain = p.cfa[0][0] == kGreen && p.cfa[1][1] == kGreen;
  const bool greensAnti = p.cfa[0][1] == kGreen && p.cfa[1][0] == kGreen;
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
