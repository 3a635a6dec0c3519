/*
 * Turns an embedded JPEG into an RGB picture of a requested size: marker checks and a header read
 * come first, then the decode, then bilinear scaling. DecodeJpegView goes through JpegViewSize, so
 * only a picture accepted there is decoded. Refusing the JPEG gives kPsNoView, while a target size
 * beyond the limit of RgbBytes gives kPsDevelopFailed.
 */
#include "develop/pssdk/JpegView.h"

#include <climits>
#include <memory>

#include "develop/pssdk/JpegMarkers.h"
#include "develop/pssdk/psCException.h"

// The portable kernels, as in the 32-bit plug-in, whatever the build.
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_SIMD
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include "develop/pssdk/StbPrelude.h"
#include <stb_image.h>

#include "develop/pssdk/StbJpegLoad.h"

namespace {
// Beyond this many pixels a JPEG view is not a camera's.
constexpr uint64_t kMaxPixels = 64u * 1024 * 1024;
}  // namespace

RgbImage ScaleRgbImage(const RgbImage& src, uint32_t width, uint32_t height) {
  if (src.width == width && src.height == height) return src;
  RgbImage out;
  out.width = width;
  out.height = height;
  out.rgb.resize(RgbBytes(width, height));
  // An empty source leaves the picture black, and the loops below can count on at least one row
  // and column.
  if (src.width == 0 || src.height == 0) return out;
  for (uint32_t y = 0; y < height; ++y) {
    // Pixel centres are matched: from 4 rows to 2, row 0 samples at 0.5, halfway between rows 0
    // and 1. From 2 to 4 it would be -0.25, hence the clamp.
    double sy = (y + 0.5) * src.height / height - 0.5;
    if (sy < 0) sy = 0;
    uint32_t y0 = uint32_t(sy), y1 = y0 + 1 < src.height ? y0 + 1 : y0;
    double fy = sy - y0;
    for (uint32_t x = 0; x < width; ++x) {
      double sx = (x + 0.5) * src.width / width - 0.5;
      if (sx < 0) sx = 0;
      uint32_t x0 = uint32_t(sx), x1 = x0 + 1 < src.width ? x0 + 1 : x0;
      double fx = sx - x0;
      for (size_t c = 0; c < 3; ++c) {
        auto at = [&](uint32_t xx, uint32_t yy) {
          return src.rgb[(size_t(yy) * src.width + xx) * 3 + c];
        };
        // The bytes promote to int, so a falling edge gives a negative difference instead of
        // wrapping.
        double top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * fx;
        double bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * fx;
        out.rgb[(size_t(y) * width + x) * 3 + c] = uint8_t(top + (bottom - top) * fy + 0.5);
      }
    }
  }
  return out;
}

bool JpegViewSize(ByteView jpeg, uint32_t* width, uint32_t* height) {
  // stb takes the length as an int.
  if (jpeg.empty() || jpeg.size() > INT_MAX || !JpegSegmentsAreSound(jpeg)) return false;
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(jpeg.data(), int(jpeg.size()), &w, &h, &channels) || w <= 0 ||
      h <= 0 || uint64_t(w) * uint64_t(h) > kMaxPixels)
    return false;
  *width = uint32_t(w);
  *height = uint32_t(h);
  return true;
}

RgbImage DecodeJpegView(ByteView jpeg, uint32_t width, uint32_t height) {
  uint32_t jpegWidth = 0, jpegHeight = 0;
  if (width == 0 || height == 0 || !JpegViewSize(jpeg, &jpegWidth, &jpegHeight))
    throw psCException(kPsNoView, __FILE__, __LINE__);
  int w = 0, h = 0;
  // The pointer frees stb's buffer even when the copy into the vector throws.
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
      LoadJpegRgb<stbi__idct_block>(jpeg.data(), int(jpeg.size()), &w, &h), stbi_image_free);
  if (!pixels) throw psCException(kPsNoView, __FILE__, __LINE__);
  RgbImage view;
  view.width = uint32_t(w);
  view.height = uint32_t(h);
  view.rgb.assign(pixels.get(), pixels.get() + size_t(w) * size_t(h) * 3);
  return ScaleRgbImage(view, width, height);
}
