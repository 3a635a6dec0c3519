#include "develop/pssdk/process/SrgbCurve.h"

#include <cmath>

namespace crwprocess {

namespace {
constexpr double kLinearLimit = 0.0031308;
constexpr double kEncodedLimit = 0.04045;

struct Table16To8 {
  uint8_t values[65536];
  Table16To8() {
    for (int i = 0; i < 65536; ++i) {
      values[i] = static_cast<uint8_t>(std::lround(255.0 * SrgbEncode(i / 65535.0)));
    }
  }
};
}  // namespace

double SrgbEncode(double linear) {
  if (linear <= 0.0) return 0.0;
  if (linear >= 1.0) return 1.0;
  if (linear <= kLinearLimit) return 12.92 * linear;
  return 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

double SrgbDecode(double encoded) {
  if (encoded <= 0.0) return 0.0;
  if (encoded >= 1.0) return 1.0;
  if (encoded <= kEncodedLimit) return encoded / 12.92;
  return std::pow((encoded + 0.055) / 1.055, 2.4);
}

const uint8_t* SrgbTable16To8() {
  static const Table16To8 table;
  return table.values;
}

}  // namespace crwprocess
