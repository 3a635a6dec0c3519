// Peak signal-to-noise ratio between two 8-bit RGB pictures of the same size.
#pragma once

#include <cstdint>

namespace crwprocess {

// Over the rectangle (left, top, width, height) of both pictures, all channels.
// Identical pictures give +infinity.
double Psnr(const uint8_t* a, const uint8_t* b, uint32_t stridePixels, uint32_t left, uint32_t top,
            uint32_t width, uint32_t height);

}  // namespace crwprocess
