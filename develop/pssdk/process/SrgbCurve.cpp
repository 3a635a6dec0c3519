#include "develop/pssdk/process/SrgbCurve.h"

#include <algorithm>
#include <cmath>

namespace crwprocess {

namespace {
constexpr double kLinearLimit = 0.0031308;
constexpr double kEncodedLimit = 0.04045;

uint8_t TableEntry(int i) {
  return static_cast<uint8_t>(std::lround(255.0 * SrgbEncode(i / 65535.0)));
}

// A pow per entry costs a large share of the first decode under Wine. The codes
// only step 255 times: each step is guessed from the inverse curve and then
// settled on TableEntry itself, so the table stays exactly the per-entry one.
struct Table16To8 {
  uint8_t values[65536];
  Table16To8() {
    int start = 0;
    for (int code = 0; code < 255; ++code) {
      const double guess = std::ceil(SrgbDecode((code + 0.5) / 255.0) * 65535.0);
      int next = std::clamp(static_cast<int>(guess), start, 65536);
      while (next > start && TableEntry(next - 1) > code) --next;
      while (next < 65536 && TableEntry(next) <= code) ++next;
      std::fill(values + start, values + next, static_cast<uint8_t>(code));
      start = next;
    }
    std::fill(values + start, values + 65536, uint8_t{255});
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

void EncodeSrgbRow(const float* r, const float* g, const float* b, uint8_t* srgb, int count) {
  const uint8_t* const curve = SrgbTable16To8();
  // In chunks: the index loops vectorise, the table look-ups follow.
  constexpr int kChunk = 64;
  int index[3][kChunk];
  const float* const planes[3] = {r, g, b};
  for (int base = 0; base < count; base += kChunk) {
    const int n = std::min(kChunk, count - base);
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < n; ++i) index[c][i] = SrgbTableIndex(planes[c][base + i]);
    uint8_t* out = srgb + base * 3;
    for (int i = 0; i < n; ++i) {
      out[3 * i] = curve[index[0][i]];
      out[3 * i + 1] = curve[index[1][i]];
      out[3 * i + 2] = curve[index[2][i]];
    }
  }
}

}  // namespace crwprocess
