// The development road's bitmap: a packed 24-bit DIB, BITMAPINFOHEADER then
// bottom-up rows of B, G, R padded with zeros to a multiple of four bytes.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kDibHeaderSize = 40;

// ((width x 24 + 31) / 32) x 4, or 0 when it does not fit 32 bits.
uint32_t DibStride(uint32_t width);

// Sizes of the block (header + height x stride) and of the developed
// R, G, B buffer (width x height x 3); false when either overflows maxBytes.
struct DevelopedSizes {
  uint32_t stride;
  uint32_t blockBytes;
  uint32_t rgbBytes;
};
bool ComputeDevelopedSizes(uint32_t width, uint32_t height, uint64_t maxBytes, DevelopedSizes* sizes);

// Writes the 40-byte header: positive height (bottom-up), 1 plane, 24 bits, uncompressed.
void WriteDibHeader(uint8_t* block, uint32_t width, uint32_t height);

// rgb: height rows top to bottom of R, G, B. The first row lands in the
// block's last row; padding bytes are zeroed.
void StoreRowsBottomUp(const uint8_t* rgb, uint32_t width, uint32_t height, uint32_t stride,
                       uint8_t* pixels);

// The same layout made in place: pixels holds height rows of R, G, B top to
// bottom, packed from its first byte, inside height x stride bytes. Saves the
// development a second picture-sized buffer.
void ArrangeRowsBottomUp(uint8_t* pixels, uint32_t width, uint32_t height, uint32_t stride);
