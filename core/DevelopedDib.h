// The development road of a page decode: develops into an R, G, B buffer
// and hands the host a packed 24-bit DIB in a fixed global block.
#pragma once

#include <cstdint>

#include "interface/IdpInterface.h"

// Fills out (size bytes) with R, G, B rows top to bottom; 0, -11 or -1.
typedef int32_t (*RgbDeveloper)(void* context, uint8_t* out, uint32_t size);

// The developer's result, with the block in result->bitmap even after -11
// and -1. A block or buffer that cannot be had gives -1 and no block.
int32_t DevelopToPackedDib(uint32_t width, uint32_t height, RgbDeveloper develop, void* context,
                           IdpDecodeResult* result);
