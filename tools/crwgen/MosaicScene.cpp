/*
 * Turns an sRGB picture into the sensor values that would develop back into it, by running the
 * development steps in reverse: decode to linear light, convert to camera colours, divide out the
 * white balance, and add the black level. One overload serves three-colour sensors and the other
 * four-colour CMYG ones. Both fill the whole frame, with masked black above and left of the crop.
 */
#include "tools/crwgen/MosaicScene.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "develop/pssdk/process/SrgbCurve.h"

namespace crwprocess {

namespace {
// Rows above and columns left of the visible area: optical black with a dither of mean zero.
uint16_t MaskedBlack(uint16_t black, uint32_t x, uint32_t y) {
  // Any four neighbouring columns sum to zero. The max below keeps a black level of 0 from
  // wrapping to 65535.
  static const int kDither[4] = {-1, 0, 1, 0};
  return static_cast<uint16_t>(std::max(0, black + kDither[(x + 3 * y) & 3]));
}
}  // namespace

// rgb must hold cropWidth x cropHeight pixels of three bytes; its size is not passed, so it cannot
// be checked here.
CfaImage SynthesizeRaw(const uint8_t* rgb, const DevelopParams& params, uint32_t frameWidth,
                       uint32_t frameHeight) {
  ValidateDevelopParams(params, frameWidth, frameHeight);
  double linear[256];
  for (int i = 0; i < 256; ++i) linear[i] = SrgbDecode(i / 255.0);
  const Matrix3 toCamera = Invert(params.cameraToSrgb);
  const auto& wb = params.whiteBalance;
  const double least = std::min({wb[0], wb[1], wb[2]});
  const double range = static_cast<double>(params.white) - params.black;
  std::array<double, 3> gain;
  // The channel with the smallest multiplier gets the full range and the others less, so
  // multiplying by wb[c] gives the same level in each. Multipliers 2, 1, 1.5 give 1/2, 1 and 2/3
  // of the range.
  for (size_t c = 0; c < 3; ++c) gain[c] = range * least / wb[c];

  CfaImage frame(frameWidth, frameHeight);
  for (uint32_t y = 0; y < frameHeight; ++y) {
    const bool maskedRow = y < params.cropTop;
    // The inner min stops the unsigned subtraction wrapping in masked rows, and the outer one
    // repeats the last picture row below the crop. With cropTop 10 and cropHeight 100, row 50
    // reads 40 and row 115 reads 99.
    const uint32_t sy = std::min(y - std::min(y, params.cropTop), params.cropHeight - 1);
    for (uint32_t x = 0; x < frameWidth; ++x) {
      if (maskedRow || x < params.cropLeft) {
        frame.at(x, y) = MaskedBlack(params.black, x, y);
        continue;
      }
      const uint32_t sx = std::min(x - params.cropLeft, params.cropWidth - 1);
      const uint8_t* px = rgb + (static_cast<size_t>(sy) * params.cropWidth + sx) * 3;
      const uint8_t c = ColourAt(params, y, x);
      const auto& row = toCamera[c];
      const double camera =
          row[0] * linear[px[0]] + row[1] * linear[px[1]] + row[2] * linear[px[2]];
      // The matrix can give values below 0 or above 1 for saturated colours, so they are clamped
      // before scaling.
      const double value = params.black + std::clamp(camera, 0.0, 1.0) * gain[c];
      frame.at(x, y) = static_cast<uint16_t>(std::lround(std::min(value, double(params.white))));
    }
  }
  return frame;
}

// Works as the three-colour overload does, but the parameters already hold the sRGB to camera
// matrix, so nothing is inverted.
CfaImage SynthesizeRaw(const uint8_t* rgb, const CmygDevelopParams& params, uint32_t frameWidth,
                       uint32_t frameHeight) {
  ValidateCmygDevelopParams(params, frameWidth, frameHeight);
  double linear[256];
  for (int i = 0; i < 256; ++i) linear[i] = SrgbDecode(i / 255.0);
  const auto& wb = params.whiteBalance;
  const double least = *std::min_element(wb.begin(), wb.end());
  const double range = static_cast<double>(params.white) - params.black;
  std::array<double, 4> gain;
  for (size_t c = 0; c < 4; ++c) gain[c] = range * least / wb[c];

  CfaImage frame(frameWidth, frameHeight);
  for (uint32_t y = 0; y < frameHeight; ++y) {
    const bool maskedRow = y < params.cropTop;
    const uint32_t vy = std::min(y - std::min(y, params.cropTop), params.cropHeight - 1);
    for (uint32_t x = 0; x < frameWidth; ++x) {
      if (maskedRow || x < params.cropLeft) {
        frame.at(x, y) = MaskedBlack(params.black, x, y);
        continue;
      }
      // Beyond the visible area the picture's edge continues, in the photosite's own colour.
      const uint32_t vx = std::min(x - params.cropLeft, params.cropWidth - 1);
      const uint8_t* px = rgb + (static_cast<size_t>(vy) * params.cropWidth + vx) * 3;
      // The colour pattern is counted from the crop's corner here, whereas ColourAt above takes
      // frame coordinates.
      const unsigned c = CmygColourAt(params, y - params.cropTop, x - params.cropLeft);
      const auto& row = params.srgbToCamera[c];
      const double camera =
          row[0] * linear[px[0]] + row[1] * linear[px[1]] + row[2] * linear[px[2]];
      const double value = params.black + std::clamp(camera, 0.0, 1.0) * gain[c];
      frame.at(x, y) = static_cast<uint16_t>(std::lround(std::min(value, double(params.white))));
    }
  }
  return frame;
}

}  // namespace crwprocess
