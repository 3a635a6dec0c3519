#include "core/ShotFractions.h"

#include <cmath>

#include "develop/pssdk/ciff/CanonExposure.h"

namespace {

// Third- and half-stop shutter marks. Between 0.3 s and 0.8 s cameras show
// tenths (0"3 ... 0"8), which no 1/N comes within a third of a stop of.
const Rational kShutterSteps[] = {
    {30, 1},   {25, 1},   {20, 1},   {15, 1},   {13, 1},   {10, 1},   {8, 1},    {6, 1},
    {5, 1},    {4, 1},    {16, 5},   {3, 1},    {5, 2},    {2, 1},    {8, 5},    {3, 2},
    {13, 10},  {1, 1},    {4, 5},    {7, 10},   {3, 5},    {1, 2},    {2, 5},    {3, 10},
    {1, 4},    {1, 5},    {1, 6},    {1, 8},    {1, 10},   {1, 13},   {1, 15},   {1, 20},
    {1, 25},   {1, 30},   {1, 40},   {1, 45},   {1, 50},   {1, 60},   {1, 80},   {1, 90},
    {1, 100},  {1, 125},  {1, 160},  {1, 180},  {1, 200},  {1, 250},  {1, 320},  {1, 350},
    {1, 400},  {1, 500},  {1, 640},  {1, 750},  {1, 800},  {1, 1000}, {1, 1250}, {1, 1500},
    {1, 1600}, {1, 2000}, {1, 2500}, {1, 3000}, {1, 3200}, {1, 4000}, {1, 5000}, {1, 6000},
    {1, 6400}, {1, 8000},
};

double Stops(double a, double b) { return std::fabs(std::log2(a / b)); }

}  // namespace

Rational ExposureTimeFraction(double seconds) {
  if (!(seconds > 0)) return {0, 1};
  const Rational* best = nullptr;
  double bestStops = 0;
  for (const Rational& step : kShutterSteps) {
    double stops = Stops(seconds, double(step.numerator) / step.denominator);
    if (!best || stops < bestStops) best = &step, bestStops = stops;
  }
  // A little slack, so that a value stored a third of a stop off still counts.
  if (bestStops <= 1.0 / 3 + 1e-6) return *best;
  if (seconds < 1) {
    double n = std::round(1 / seconds);
    return {1, n > 4294967295.0 ? 4294967295u : uint32_t(n)};
  }
  double halves = std::round(seconds * 2);
  if (halves > 4294967295.0) halves = 4294967295.0;
  uint32_t h = uint32_t(halves);
  return h % 2 == 0 ? Rational{h / 2, 1} : Rational{h, 2};
}

Rational FNumberFraction(double fNumber) {
  if (!(fNumber > 0)) return {0, 1};
  double marked = ciff::NominalFNumber(fNumber);
  double tenths = std::round(marked * 10);
  if (tenths > 4294967295.0) tenths = 4294967295.0;
  return {uint32_t(tenths), 10};
}
