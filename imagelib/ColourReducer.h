// Reduction to an 8-bit palette image or a 16-bit 5-5-5 image.
//   8 bits:  0 cube, 1 cube with ordered dither, 2 cube with error diffusion
//            (with a fixed palette: histogram mapping on it), 3 median cut.
//   16 bits: 0 truncation, 1 ordered dither, 2 and 3 error diffusion.
#pragma once

#include <cstdint>
#include <memory>

#include "imagelib/Dib.h"

// colourCount: 2..256 for 8 bits, 0 for 16 bits. Null on invalid arguments,
// an unreadable source depth or memory shortage.
std::unique_ptr<Dib> ReduceColours(const Dib& source, int method, int targetBits,
                                   uint32_t colourCount, const DibColour* fixedPalette = nullptr);
