/*
 * Shrinks an RGB picture by averaging blocks of pixels, then has stb_image_write code it as a JPEG
 * collected in memory.
 */
#include "tools/crwgen/JpegWriter.h"

#include <stdexcept>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include "stb_image_write.h"

namespace {

std::vector<uint8_t> BoxReduce(const std::vector<uint8_t>& rgb, uint32_t w, uint32_t h, uint32_t ow,
                               uint32_t oh) {
  std::vector<uint8_t> out(size_t(ow) * oh * 3);
  for (uint32_t y = 0; y < oh; ++y) {
    // Each block starts where the previous one ended, so no row is skipped or counted twice when
    // reducing: 5 rows to 2 gives rows 0-1 and 2-4. The 64-bit product keeps large sizes from
    // overflowing.
    uint32_t y0 = uint32_t(uint64_t(y) * h / oh), y1 = uint32_t(uint64_t(y + 1) * h / oh);
    // When enlarging, a block can come out empty, which would divide by zero below; one row is
    // taken instead, so 2 rows to 4 reads 0, 0, 1, 1.
    if (y1 <= y0) y1 = y0 + 1;
    for (uint32_t x = 0; x < ow; ++x) {
      uint32_t x0 = uint32_t(uint64_t(x) * w / ow), x1 = uint32_t(uint64_t(x + 1) * w / ow);
      if (x1 <= x0) x1 = x0 + 1;
      for (int c = 0; c < 3; ++c) {
        uint64_t sum = 0;
        for (uint32_t yy = y0; yy < y1; ++yy)
          for (uint32_t xx = x0; xx < x1; ++xx) sum += rgb[(size_t(yy) * w + xx) * 3 + c];
        out[(size_t(y) * ow + x) * 3 + c] = uint8_t(sum / (uint64_t(y1 - y0) * (x1 - x0)));
      }
    }
  }
  return out;
}

// stb hands over the JPEG in several pieces, so each is added to the end.
void Append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const uint8_t* p = static_cast<const uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

}  // namespace

std::vector<uint8_t> EncodeJpeg(const std::vector<uint8_t>& rgb, uint32_t width, uint32_t height,
                                uint32_t outWidth, uint32_t outHeight) {
  if (rgb.size() != size_t(width) * height * 3 || outWidth == 0 || outHeight == 0)
    throw std::invalid_argument("JPEG source size");
  std::vector<uint8_t> small = BoxReduce(rgb, width, height, outWidth, outHeight);
  std::vector<uint8_t> jpeg;
  if (!stbi_write_jpg_to_func(Append, &jpeg, int(outWidth), int(outHeight), 3, small.data(), 90))
    throw std::runtime_error("JPEG encoding failed");
  return jpeg;
}
