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
#define STB_IMAGE_IMPLEMENTATION
#include "develop/pssdk/StbPrelude.h"
#include "stdplugin/StbScanRoute.h"
#include <stb_image.h>

#ifndef STBI_SSE2
#error "stb_image left its SSE2 kernels out"
#endif

#include "develop/pssdk/StbJpegLoad.h"
#include "stdplugin/StbBaselineScan.h"

namespace {

// Four R, G, B, X pixels as twelve bytes B, G, R: blue and red change places
// in each lane, then each half's two pixels close up and the halves meet.
inline void FourRgbxAsBgr(const stbi_uc* in, uint8_t* out) {
  const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(in));
  const __m128i byte0 = _mm_set1_epi32(0xFF);
  const __m128i bgr = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 16), byte0),
                                                _mm_and_si128(v, _mm_set1_epi32(0xFF00))),
                                   _mm_slli_epi32(_mm_and_si128(v, byte0), 16));
  const __m128i halves = _mm_or_si128(_mm_and_si128(bgr, _mm_set_epi32(0, -1, 0, -1)),
                                      _mm_slli_epi64(_mm_srli_epi64(bgr, 32), 24));
  const __m128i packed =
      _mm_or_si128(_mm_and_si128(halves, _mm_set_epi32(0, 0, -1, -1)),
                   _mm_srli_si128(_mm_and_si128(halves, _mm_set_epi32(-1, -1, 0, 0)), 2));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
  const uint32_t last = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(packed, 8)));
  std::memcpy(out + 8, &last, 4);
}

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
    int k = 0;
    for (; k + 4 <= n; k += 4, row += 12) FourRgbxAsBgr(rgbx + 4 * k, row);
    for (; k < n; ++k, row += 3) {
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
