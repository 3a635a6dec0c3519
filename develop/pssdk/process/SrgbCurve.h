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

}  // namespace crwprocess
