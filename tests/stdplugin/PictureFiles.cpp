/*
 * Encodes RGB buffers into image files in memory: each encoder gives stb_image_write a callback
 * that collects the output in a vector.
 */
#include "tests/stdplugin/PictureFiles.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC  // other fixture code links its own copy
#include <stb_image_write.h>

namespace {
// stb may call this several times for one file, so each piece goes on the end; context must be the
// output vector.
void Append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const uint8_t* p = static_cast<const uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}
}  // namespace

std::vector<uint8_t> MakePng(const std::vector<uint8_t>& rgb, int width, int height) {
  std::vector<uint8_t> out;
  stbi_write_png_to_func(Append, &out, width, height, 3, rgb.data(), width * 3);
  return out;
}

std::vector<uint8_t> MakeBmp(const std::vector<uint8_t>& rgb, int width, int height) {
  std::vector<uint8_t> out;
  stbi_write_bmp_to_func(Append, &out, width, height, 3, rgb.data());
  return out;
}

std::vector<uint8_t> MakeJpeg(const std::vector<uint8_t>& rgb, int width, int height, int quality) {
  std::vector<uint8_t> out;
  stbi_write_jpg_to_func(Append, &out, width, height, 3, rgb.data(), quality);
  return out;
}

std::vector<uint8_t> TestPattern(int width, int height) {
  std::vector<uint8_t> rgb(size_t(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
      // Red spans 0 to 255 across the row: width 5 gives 0, 63, 127, 191, 255. A width of 1
      // divides by 1, not 0.
      p[0] = uint8_t(x * 255 / (width > 1 ? width - 1 : 1));
      p[1] = uint8_t(y * 255 / (height > 1 ? height - 1 : 1));
      p[2] = uint8_t((x + y) % 2 ? 200 : 30);
    }
  return rgb;
}
