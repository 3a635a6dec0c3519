// Small JPEG, PNG and BMP files made in memory for the decoder tests.
#pragma once

#include <cstdint>
#include <vector>

// rgb: width × height × 3 bytes, rows top to bottom.
std::vector<uint8_t> MakePng(const std::vector<uint8_t>& rgb, int width, int height);
std::vector<uint8_t> MakeBmp(const std::vector<uint8_t>& rgb, int width, int height);
std::vector<uint8_t> MakeJpeg(const std::vector<uint8_t>& rgb, int width, int height, int quality);

std::vector<uint8_t> TestPattern(int width, int height);
