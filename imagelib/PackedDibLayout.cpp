#include "imagelib/PackedDibLayout.h"

#include <cstring>
#include <utility>

void WritePackedDibHeader(const DibHeader& header, uint8_t* out) {
  std::memcpy(out, &header, kDibHeaderSize);
  reinterpret_cast<DibHeader*>(out)->biSize = kDibHeaderSize;
}

void WriteRgbDibHeader(uint8_t* block, uint32_t width, uint32_t height) {
  // Sizes past 2^31 are refused by ComputeDevelopedSizes; the bits go as given.
  WritePackedDibHeader(NewDibHeader(static_cast<int32_t>(width), static_cast<int32_t>(height), 24),
                       block);
}

bool ComputeDevelopedSizes(uint32_t width, uint32_t height, uint64_t maxBytes,
                           DevelopedSizes* sizes) {
  const uint64_t stride = DibStride64(24, width);
  const uint64_t block = kDibHeaderSize + uint64_t(height) * stride;
  const uint64_t rgb = uint64_t(width) * height * 3;
  if (block > maxBytes || rgb > maxBytes) return false;
  sizes->stride = uint32_t(stride);
  sizes->blockBytes = uint32_t(block);
  sizes->rgbBytes = uint32_t(rgb);
  return true;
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
