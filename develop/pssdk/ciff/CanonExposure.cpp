#include "develop/pssdk/ciff/CanonExposure.h"

#include <cmath>
#include <cstdlib>

namespace ciff {

namespace {
// The f-numbers lenses and cameras mark, third and half stops merged.
const float kMarkedStops[] = {1.0f,  1.1f,  1.2f,  1.4f,  1.6f,  1.8f,  2.0f,  2.2f,  2.5f,  2.8f,
                              3.2f,  3.5f,  4.0f,  4.5f,  5.0f,  5.6f,  6.3f,  6.7f,  7.1f,  8.0f,
                              9.0f,  9.5f,  10.0f, 11.0f, 13.0f, 14.0f, 16.0f, 18.0f, 19.0f, 20.0f,
                              22.0f, 25.0f, 27.0f, 29.0f, 32.0f, 36.0f, 40.0f, 45.0f};
}  // namespace

double CanonEvToValue(int16_t code) {
  int magnitude = std::abs(int(code));
  int frac = magnitude & 0x1F;
  double fraction = frac == 0x0C ? 32.0 / 3 : frac == 0x14 ? 64.0 / 3 : frac;
  double ev = ((magnitude - frac) + fraction) / 32.0;
  return code < 0 ? -ev : ev;
}

int16_t CanonEvFromValue(double ev) {
  double magnitude = std::fabs(ev);
  if (magnitude > 1000) magnitude = 1000;
  int whole = int(magnitude);
  double frac = magnitude - whole;
  int code;
  if (std::fabs(frac - 1.0 / 3) < 0.05)
    code = whole * 32 + 0x0C;
  else if (std::fabs(frac - 2.0 / 3) < 0.05)
    code = whole * 32 + 0x14;
  else
    code = int(std::lround(magnitude * 32));
  return int16_t(ev < 0 ? -code : code);
}

float NominalFNumber(double exact) {
  if (!(exact > 0)) return 0;
  float best = kMarkedStops[0];
  double bestRatio = 1e9;
  for (float stop : kMarkedStops) {
    double ratio = std::fabs(std::log(exact / stop));
    if (ratio < bestRatio) {
      bestRatio = ratio;
      best = stop;
    }
  }
  // Within a sixth of a stop (2^(1/12) in f-number) a marked value is what
  // the camera meant.
  if (bestRatio <= std::log(2.0) / 12) return best;
  return float(std::round(exact * 10) / 10);
}

float ApertureFromCode(int16_t code) {
  return NominalFNumber(std::pow(2.0, CanonEvToValue(code) / 2));
}

int16_t ApertureToCode(float fNumber) {
  if (!(fNumber > 0)) return 0;
  double av = 2 * std::log2(double(fNumber));
  // Snap to thirds, as cameras do for the marked stops.
  double thirds = std::round(av * 3);
  if (std::fabs(av * 3 - thirds) < 0.15) av = thirds / 3;
  return CanonEvFromValue(av);
}

}  // namespace ciff
