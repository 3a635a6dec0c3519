#include "imagelib/PackedDibLayout.h"

#include <cstring>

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
// Four packed pixels, red and blue exchanged, as three little-endian words:
// a word per pixel byte costs three times as much on a whole picture.
struct Four {
  uint32_t w[3];
};
Four LoadBgr4(const uint8_t* p) {
  uint32_t v[3];
  std::memcpy(v, p, sizeof v);
  // Bytes r0 g0 b0 r1 | g1 b1 r2 g2 | b2 r3 g3 b3 become
  //       b0 g0 r0 b1 | g1 r1 b2 g2 | r2 b3 g3 r3.
  return {{((v[0] >> 16) & 0xFFu) | (v[0] & 0xFF00u) | ((v[0] & 0xFFu) << 16) |
               ((v[1] & 0xFF00u) << 16),
           (v[1] & 0xFF0000FFu) | ((v[0] >> 24) << 8) | ((v[2] & 0xFFu) << 16),
           ((v[1] >> 16) & 0xFFu) | ((v[2] >> 24) << 8) | (v[2] & 0xFF0000u) |
               ((v[2] & 0xFF00u) << 16)}};
}
void Store(uint8_t* p, const Four& f) { std::memcpy(p, f.w, sizeof f.w); }

// Swaps two packed rows (or turns one, when a == b), exchanging red and blue.
void SwapRowsBgr(uint8_t* a, uint8_t* b, uint32_t width) {
  uint32_t x = 0;
  for (; x + 4 <= width; x += 4, a += 12, b += 12) {
    const Four fromA = LoadBgr4(a), fromB = LoadBgr4(b);
    Store(a, fromB);
    Store(b, fromA);
  }
  for (; x < width; ++x, a += 3, b += 3) {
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
    SwapRowsBgr(middle, middle, width);
  }
  if (stride == rowBytes) return;  // packed is the DIB's layout
  // ...then spread to the stride from the last row down: a row's packed place
  // never lies above its padded one, so no row is overwritten before it moved.
  for (uint32_t row = height; row-- > 0;) {
    uint8_t* target = pixels + size_t(row) * stride;
    std::memmove(target, pixels + size_t(row) * rowBytes, rowBytes);
    std::memset(target + rowBytes, 0, stride - rowBytes);
  }
}
