// stb_image's JPEG decoder with its SSE2 kernels, on x86 builds compiled
// with -msse2 and a realigned stack (Windows callers keep the stack 4-byte
// aligned only). Nothing of it runs unless the processor has SSE2.
#include "stdplugin/StbImage.h"
#include "stdplugin/StbAllocator.h"

#if defined(KORVID_STB_SSE2)
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_MINGW_ENABLE_SSE2
#define STB_IMAGE_STATIC
#define STBI_MALLOC(size) StbAllocate(size)
#define STBI_REALLOC(block, size) StbReallocate(block, size)
#define STBI_FREE(block) StbRelease(block)
#define STB_IMAGE_IMPLEMENTATION
#include "develop/pssdk/StbPrelude.h"
#include <stb_image.h>

#ifndef STBI_SSE2
#error "stb_image left its SSE2 kernels out"
#endif

#include "develop/pssdk/StbJpegLoad.h"

namespace {

// stb's own SSE2 conversion (it runs only for four bytes a pixel) into a
// little scratch, swapped into the bitmap's row: the values of its portable
// conversion, without a pass over a picture-sized buffer afterwards.
void YCbCrToBgrRow(void* target, const stbi__jpeg& j, stbi_uc* out, const stbi_uc* y,
                   const stbi_uc* cb, const stbi_uc* cr, int count, int step) {
  StbBgrRows* rows = static_cast<StbBgrRows*>(target);
  // Four-component pictures read the converted row back from stb's buffer.
  if (step != 3 || j.s->img_n != 3 || count != rows->width || rows->rowsDone >= rows->height) {
    stbi__YCbCr_to_RGB_simd(out, y, cb, cr, count, step);
    return;
  }
  uint8_t* row = rows->pixels + size_t(rows->height - 1 - rows->rowsDone) * rows->stride;
  ++rows->rowsDone;
  constexpr int kChunk = 64;
  alignas(16) stbi_uc rgbx[kChunk * 4];
  for (int i = 0; i < count; i += kChunk) {
    const int n = count - i < kChunk ? count - i : kChunk;
    stbi__YCbCr_to_RGB_simd(rgbx, y + i, cb + i, cr + i, n, 4);
    for (int k = 0; k < n; ++k, row += 3) {
      row[0] = rgbx[4 * k + 2];
      row[1] = rgbx[4 * k + 1];
      row[2] = rgbx[4 * k];
    }
  }
}

}  // namespace

uint8_t* StbLoadJpegIntoSse2(const uint8_t* data, int size, int* width, int* height,
                             StbBgrRows* rows) {
  rows->rowsDone = 0;
  return LoadJpegRgb<stbi__idct_simd>(data, size, width, height, {YCbCrToBgrRow, rows});
}

bool StbSse2Built() { return true; }

#else

uint8_t* StbLoadJpegIntoSse2(const uint8_t*, int, int*, int*, StbBgrRows*) { return nullptr; }
bool StbSse2Built() { return false; }

#endif
