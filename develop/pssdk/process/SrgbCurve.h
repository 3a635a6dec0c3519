// The sRGB transfer curve (IEC 61966-2-1) and its 16-bit -> 8-bit table.
#pragma once

#include <cstdint>

namespace crwprocess {

// Linear light in [0, 1] -> encoded sRGB value in [0, 1].
double SrgbEncode(double linear);
// Encoded sRGB value in [0, 1] -> linear light in [0, 1].
double SrgbDecode(double encoded);

// 65536 entries: linear value v/65535 -> rounded 8-bit sRGB code. Built once.
const uint8_t* SrgbTable16To8();

// A linear value scaled to 0..65535 as an index of that table, rounded and
// clamped. Integer clamps vectorise, float ones only under fast-math; |v|
// stays far below 2^31 because the colour matrices' entries are small.
inline int SrgbTableIndex(float v) {
  const int i = static_cast<int>(v + 0.5f);
  const int low = i < 0 ? 0 : i;
  return low > 65535 ? 65535 : low;
}

// count linear pixels (on the 0..65535 scale, clamped here) from the planes
// r, g, b to interleaved 8-bit R, G, B.
void EncodeSrgbRow(const float* r, const float* g, const float* b, uint8_t* srgb, int count);

}  // namespace crwprocess
