// The BITMAPINFOHEADER and RGBQUAD layouts, portable so the pixel code builds
// natively too; on Windows they are the same bytes as the SDK's structs.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct DibHeader {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
static_assert(sizeof(DibHeader) == 40, "DibHeader layout");
static_assert(offsetof(DibHeader, biBitCount) == 14, "DibHeader layout");
static_assert(offsetof(DibHeader, biClrUsed) == 32, "DibHeader layout");

struct DibColour {
  uint8_t blue;
  uint8_t green;
  uint8_t red;
  uint8_t reserved;
};
static_assert(sizeof(DibColour) == 4, "DibColour layout");
#pragma pack(pop)

constexpr uint32_t kDibRgb = 0;        // BI_RGB
constexpr uint32_t kDibBitFields = 3;  // BI_BITFIELDS

// A new uncompressed header: biSize 40, planes 1, the given size (signs kept)
// and bits, every other field 0.
inline DibHeader NewDibHeader(int32_t width, int32_t height, uint16_t bits) {
  DibHeader h{};
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = bits;
  return h;
}

// Colour count by the header's rule: biClrUsed capped at 256, else 2^bits up to 8 bits.
inline uint32_t DibColourCount(const DibHeader& h) {
  if (h.biClrUsed != 0) return h.biClrUsed > 256 ? 256 : h.biClrUsed;
  if (h.biBitCount >= 1 && h.biBitCount <= 8) return 1u << h.biBitCount;
  return 0;
}

// Row stride in bytes: whole 32-bit words. Never overflows in 64 bits.
inline uint64_t DibStride64(uint32_t bits, uint32_t width) {
  return ((uint64_t(bits) * width + 31) / 32) * 4;
}

// The same, or 0 when it does not fit 32 bits.
inline uint32_t DibStride(uint32_t bits, uint32_t width) {
  uint64_t s = DibStride64(bits, width);
  return s > 0xFFFFFFFFu ? 0 : uint32_t(s);
}

inline uint32_t DibAbs(int32_t v) { return v < 0 ? 0u - uint32_t(v) : uint32_t(v); }
