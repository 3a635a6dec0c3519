#include "tools/crwhost/PictureOutput.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

// stb's PNG writer, private to this file: other libraries of the build carry their own copies.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"
#pragma GCC diagnostic pop

namespace {

bool EndsWith(std::string text, const char* ending) {
  for (char& c : text) c = char(tolower(static_cast<unsigned char>(c)));
  size_t n = std::strlen(ending);
  return text.size() >= n && text.compare(text.size() - n, n, ending) == 0;
}

bool WriteBmp(const uint8_t* dib, uint32_t size, const std::string& path) {
  BITMAPFILEHEADER file = {};
  file.bfType = 0x4D42;  // "BM"
  file.bfSize = sizeof file + size;
  file.bfOffBits = sizeof file + reinterpret_cast<const BITMAPINFOHEADER*>(dib)->biSize;
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  bool ok = std::fwrite(&file, sizeof file, 1, out) == 1 && std::fwrite(dib, 1, size, out) == size;
  return std::fclose(out) == 0 && ok;
}

bool WritePng(const uint8_t* dib, uint32_t size, const std::string& path, std::string* error) {
  const BITMAPINFOHEADER& h = *reinterpret_cast<const BITMAPINFOHEADER*>(dib);
  if (h.biBitCount != 24 || h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight == 0) {
    *error = "only uncompressed 24-bit bitmaps are written as PNG";
    return false;
  }
  uint32_t width = uint32_t(h.biWidth);
  uint32_t height = uint32_t(h.biHeight < 0 ? -h.biHeight : h.biHeight);
  uint64_t stride = (uint64_t(width) * 24 + 31) / 32 * 4;
  if (h.biSize + stride * height > size) {
    *error = "the bitmap block is shorter than its header says";
    return false;
  }
  const uint8_t* pixels = dib + h.biSize;
  std::vector<uint8_t> rgb(size_t(width) * height * 3);
  for (uint32_t y = 0; y < height; ++y) {
    uint32_t sourceRow = h.biHeight > 0 ? height - 1 - y : y;  // bottom-up unless the height is negative
    const uint8_t* source = pixels + sourceRow * stride;
    uint8_t* target = rgb.data() + size_t(y) * width * 3;
    for (uint32_t x = 0; x < width; ++x) {
      target[3 * x] = source[3 * x + 2];
      target[3 * x + 1] = source[3 * x + 1];
      target[3 * x + 2] = source[3 * x];
    }
  }
  if (!stbi_write_png(path.c_str(), int(width), int(height), 3, rgb.data(), int(width * 3))) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace

bool WritePackedDib(const uint8_t* dib, uint32_t size, const std::string& path, std::string* error) {
  if (size < sizeof(BITMAPINFOHEADER)) {
    *error = "the bitmap block is too small";
    return false;
  }
  if (EndsWith(path, ".png")) return WritePng(dib, size, path, error);
  if (!WriteBmp(dib, size, path)) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}
