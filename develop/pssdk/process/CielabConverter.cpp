#include "develop/pssdk/process/CielabConverter.h"

#include <cmath>

namespace crwprocess {

CielabConverter::CielabConverter(const Matrix3& cameraToSrgb) : table_(kTableSize) {
  const Matrix3 toXyz = Multiply(SrgbToXyz(), cameraToSrgb);
  const double step = kTableSize / 2.0;  // table entries per unit of the white point
  for (int r = 0; r < 3; ++r) {
    const auto& row = SrgbToXyz()[r];
    const double white = row[0] + row[1] + row[2];
    for (int c = 0; c < 3; ++c)
      m_[3 * r + c] = static_cast<float>(toXyz[r][c] / white / 65535.0 * step);
  }
  for (int i = 0; i < kTableSize; ++i) {
    const double t = i / step;
    table_[i] = static_cast<float>(t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0);
  }
}

}  // namespace crwprocess
