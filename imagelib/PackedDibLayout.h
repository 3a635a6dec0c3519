// The bytes of a packed DIB: the 40-byte header, the colour table, the pixel
// rows. Portable, so that both roads, the fuzzers and the tests lay it out
// the same way.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imagelib/DibHeader.h"

constexpr uint32_t kDibHeaderSize = 40;

// The header as a packed DIB carries it: biSize 40, the other fields as given.
void WritePackedDibHeader(const DibHeader& header, uint8_t* out);

// The development road's form: 24 bits, positive height (rows bottom-up),
// 1 plane, uncompressed, no colour table.
void WriteRgbDibHeader(uint8_t* block, uint32_t width, uint32_t height);

// Sizes of the 24-bit block (header + height x stride) and of the R, G, B
// buffer it is made from (width x height x 3); false when either overflows maxBytes.
struct DevelopedSizes {
  uint32_t stride;
  uint32_t blockBytes;
  uint32_t rgbBytes;
};
bool ComputeDevelopedSizes(uint32_t width, uint32_t height, uint64_t maxBytes,
                           DevelopedSizes* sizes);

// rgb: height rows top to bottom of R, G, B. The first row lands in the
// block's last row; padding bytes are zeroed.
void StoreRowsBottomUp(const uint8_t* rgb, uint32_t width, uint32_t height, uint32_t stride,
                       uint8_t* pixels);

// The same layout made in place: pixels holds height rows of R, G, B top to
// bottom, packed from its first byte, inside height x stride bytes. Saves the
// development a second picture-sized buffer.
void ArrangeRowsBottomUp(uint8_t* pixels, uint32_t width, uint32_t height, uint32_t stride);
