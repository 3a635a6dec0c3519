// stb_image's JPEG load with the plug-in's guards but stb's own entropy
// decoding throughout, portable kernels: what the plug-in's own block
// decoder is held to. Freed with StbFree.
#pragma once

#include <cstdint>

uint8_t* StbReferenceJpegRgb(const uint8_t* data, int size, int* width, int* height);
