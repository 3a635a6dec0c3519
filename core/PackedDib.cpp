#include "core/PackedDib.h"

#include <cstring>
#include <utility>

namespace {

void PutU16(uint8_t* at, uint32_t value) {
  at[0] = uint8_t(value);
  at[1] = uint8_t(value >> 8);
}

void PutU32(uint8_t* at, uint32_t value) {
  PutU16(at, value);
  PutU16(at + 2, value >> 16);
}

}  // namespace

uint32_t DibStride(uint32_t width) {
  uint64_t stride = (uint64_t(width) * 24 + 31) / 32 * 4;
  return stride > 0xFFFFFFFFu ? 0 : uint32_t(stride);
}

bool ComputeDevelopedSizes(uint32_t width, uint32_t height, uint64_t maxBytes, DevelopedSizes* sizes) {
  uint64_t stride = (uint64_t(width) * 24 + 31) / 32 * 4;
  uint64_t block = kDibHeaderSize + uint64_t(height) * stride;
  uint64_t rgb = uint64_t(width) * height * 3;
  if (block > maxBytes || rgb > maxBytes) return false;
  sizes->stride = uint32_t(stride);
  sizes->blockBytes = uint32_t(block);
  sizes->rgbBytes = uint32_t(rgb);
  return true;
}

void WriteDibHeader(uint8_t* block, uint32_t width, uint32_t height) {
  std::memset(block, 0, kDibHeaderSize);
  PutU32(block + 0, kDibHeaderSize);
  PutU32(block + 4, width);
  PutU32(block + 8, height);
  PutU16(block + 12, 1);   // planes
  PutU16(block + 14, 24);  // bits per pixel; compression, sizes and colours stay 0
}

void StoreRowsBottomUp(const uint8_t* rgb, uint32_t width, uint32_t height, uint32_t stride,
                       uint8_t* pixels) {
  const size_t rowBytes = size_t(width) * 3;
  for (uint32_t row = 0; row < height; ++row) {
    const uint8_t* source = rgb + row * rowBytes;
    uint8_t* target = pixels + size_t(height - 1 - row) * stride;
    for (uint32_t x = 0; x < width; ++x) {
      target[3 * x] = source[3 * x + 2];
      target[3 * x + 1] = source[3 * x + 1];
      target[3 * x + 2] = source[3 * x];
    }
    std::memset(target + rowBytes, 0, stride - rowBytes);
  }
}

namespace {
// Swaps two packed rows, exchanging red and blue in both.
void SwapRowsBgr(uint8_t* a, uint8_t* b, uint32_t width) {
  for (uint32_t x = 0; x < width; ++x, a += 3, b += 3) {
    const uint8_t r = a[0], g = a[1], bl = a[2];
    a[0] = b[2];
    a[1] = b[1];
    a[2] = b[0];
    b[0] = bl;
    b[1] = g;
    b[2] = r;
  }
}
}  // namespace

void ArrangeRowsBottomUp(uint8_t* pixels, uint32_t width, uint32_t height, uint32_t stride) {
  if (height == 0 || stride == 0) return;  // no bytes at all, perhaps not even a buffer
  const size_t rowBytes = size_t(width) * 3;
  // Upside down and blue first, still packed...
  for (uint32_t top = 0, bottom = height ? height - 1 : 0; top < bottom; ++top, --bottom)
    SwapRowsBgr(pixels + top * rowBytes, pixels + bottom * rowBytes, width);
  if (height % 2) {
    uint8_t* middle = pixels + (height / 2) * rowBytes;
    for (uint32_t x = 0; x < width; ++x) std::swap(middle[3 * x], middle[3 * x + 2]);
  }
  // ...then spread to the stride from the last row down: a row's packed place
  // never lies above its padded one, so no row is overwritten before it moved.
  for (uint32_t row = height; row-- > 0;) {
    uint8_t* target = pixels + size_t(row) * stride;
    std::memmove(target, pixels + size_t(row) * rowBytes, rowBytes);
    std::memset(target + rowBytes, 0, stride - rowBytes);
  }
}
