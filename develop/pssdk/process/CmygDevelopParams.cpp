/*
 * Builds the development parameters of a four-colour sensor from its camera model and checks such
 * parameters against a frame size. CmygDevelopParamsFor copies crop, pattern and levels, refines
 * the black level from the frame if there is one, then derives both matrices and picks a white
 * balance. It does not call ValidateCmygDevelopParams, so a caller that needs the checks runs them
 * separately, once the frame's size is known.
 */
#include "develop/pssdk/process/CmygDevelopParams.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "develop/pssdk/process/CameraDevelopParams.h"
#include "develop/pssdk/process/DevelopParams.h"

namespace crwprocess {

namespace {
// NaN already fails v > 0; isfinite is there to reject infinity.
bool AllPositive(const std::array<double, 4>& m) {
  return std::all_of(m.begin(), m.end(), [](double v) { return v > 0.0 && std::isfinite(v); });
}

template <typename Matrix>
bool AllFinite(const Matrix& m) {
  for (const auto& row : m)
    for (double v : row)
      if (!std::isfinite(v)) return false;
  return true;
}

// Sets one bit per colour found, so 15 means all four; colours 0, 1, 3, 3 give only 11.
// CmygColourAt wraps the coordinates, so row 7 is paired with row 0.
bool WindowHasAllColours(const CmygDevelopParams& p, unsigned row, unsigned column) {
  unsigned seen = 0;
  for (unsigned dy = 0; dy < 2; ++dy)
    for (unsigned dx = 0; dx < 2; ++dx) seen |= 1u << CmygColourAt(p, row + dy, column + dx);
  return seen == 15;
}
}  // namespace

unsigned PatternPeriod(const CmygDevelopParams& p) {
  // Shorter period first, as a pattern that repeats every 2 rows also repeats every 4. Row indices
  // wrap at 8, so the last rows are compared with the first.
  for (unsigned period : {2u, 4u}) {
    bool repeats = true;
    for (unsigned r = 0; r < 8 && repeats; ++r)
      repeats = p.pattern[r][0] == p.pattern[(r + period) & 7][0] &&
                p.pattern[r][1] == p.pattern[(r + period) & 7][1];
    if (repeats) return period;
  }
  return 8;
}

void ValidateCmygDevelopParams(const CmygDevelopParams& p, uint32_t frameWidth,
                               uint32_t frameHeight) {
  ValidateVisibleArea(p.cropLeft, p.cropTop, p.cropWidth, p.cropHeight, PatternPeriod(p),
                      frameWidth, frameHeight);
  if (p.white <= p.black) throw std::invalid_argument("white level not above black level");
  // Must come before the window check, which shifts by the colour index: a large index would make
  // that shift undefined.
  for (const auto& row : p.pattern)
    for (uint8_t c : row)
      if (c > 3) throw std::invalid_argument("colour index above 3");
  // The demosaic finds every colour in every 2x2 window.
  for (unsigned r = 0; r < 8; ++r)
    for (unsigned c = 0; c < 2; ++c)
      if (!WindowHasAllColours(p, r, c))
        throw std::invalid_argument("pattern misses a colour in a 2x2 window");
  if (!AllPositive(p.whiteBalance)) throw std::invalid_argument("white balance not positive");
  if (!AllFinite(p.cameraToSrgb) || !AllFinite(p.srgbToCamera))
    throw std::invalid_argument("colour matrix not finite");
}

CmygDevelopParams CmygDevelopParamsFor(const CameraModel& model, const CfaImage* frame,
                                       const std::array<double, 4>* asShot) {
  if (model.colours != 4) throw std::invalid_argument("not a four-colour sensor");
  Matrix43 xyzToCamera{};
  bool hasMatrix = false;
  for (size_t r = 0; r < 4; ++r)
    for (size_t c = 0; c < 3; ++c) {
      // A matrix of nothing but zeros counts as absent.
      xyzToCamera[r][c] = model.colourMatrix[r][c];
      hasMatrix = hasMatrix || model.colourMatrix[r][c] != 0;
    }
  if (!hasMatrix) throw std::invalid_argument("four-colour sensor without a colour matrix");

  CmygDevelopParams p;
  p.cropLeft = model.crop.left;
  p.cropTop = model.crop.top;
  p.cropWidth = model.crop.width;
  p.cropHeight = model.crop.height;
  for (uint32_t r = 0; r < 8; ++r)
    for (uint32_t c = 0; c < 2; ++c)
      p.pattern[r][c] = static_cast<uint8_t>(CfaColourIndex(model, r, c));
  p.black = model.blackLevel;
  p.white = model.whiteLevel;
  if (frame) {
    DevelopParams area;
    area.cropLeft = p.cropLeft;
    area.cropTop = p.cropTop;
    area.cropWidth = p.cropWidth;
    area.cropHeight = p.cropHeight;
    const int measured = MeasureBlackLevel(*frame, area);
    // A negative measurement, or one not below white, leaves the nominal level in place, so
    // measuring never breaks the rule that white lies above black.
    if (measured >= 0 && measured < p.white) p.black = static_cast<uint16_t>(measured);
  }
  const std::array<double, 4> daylight = {model.daylightWb[0], model.daylightWb[1],
                                          model.daylightWb[2], model.daylightWb[3]};
  // Both matrices are computed whichever white balance wins, so a matrix that cannot be inverted
  // fails even with as-shot multipliers. std::domain_error does not derive from
  // std::invalid_argument, so it is translated to keep the declared exception type.
  try {
    p.srgbToCamera = SrgbToQuadCamera(xyzToCamera);
    p.cameraToSrgb = QuadCameraToSrgb(xyzToCamera);
    // One zero, negative or non-finite multiplier discards the whole as-shot set, and daylight is
    // tried next.
    if (asShot && AllPositive(*asShot)) {
      p.whiteBalance = *asShot;
    } else if (AllPositive(daylight)) {
      p.whiteBalance = daylight;
    } else {
      p.whiteBalance = QuadD65Multipliers(xyzToCamera);
    }
  } catch (const std::domain_error&) {
    throw std::invalid_argument("colour matrix cannot be inverted");
  }
  return p;
}

}  // namespace crwprocess
