#include "core/PackedDib.h"

#include <cstring>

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
