// The embedded JPEG of a fixture: the picture reduced by box averaging,
// JPEG-coded at quality 90.
#pragma once

#include <cstdint>
#include <vector>

std::vector<uint8_t> EncodeJpeg(const std::vector<uint8_t>& rgb, uint32_t width, uint32_t height,
                                uint32_t outWidth, uint32_t outHeight);
