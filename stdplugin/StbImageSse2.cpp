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

// stb's SSE2 colour conversion of eight pixels, its arithmetic step for
// step, with blue and red packed the other way round: B, G, R, X.
inline void EightYCbCrAsBgrx(const stbi_uc* y, const stbi_uc* cb, const stbi_uc* cr, __m128i* low,
                             __m128i* high) {
  const __m128i signflip = _mm_set1_epi8(-0x80);
  const __m128i crConst0 = _mm_set1_epi16(short(1.40200f * 4096.0f + 0.5f));
  const __m128i crConst1 = _mm_set1_epi16(short(-short(0.71414f * 4096.0f + 0.5f)));
  const __m128i cbConst0 = _mm_set1_epi16(short(-short(0.34414f * 4096.0f + 0.5f)));
  const __m128i cbConst1 = _mm_set1_epi16(short(1.77200f * 4096.0f + 0.5f));
  const __m128i yBias = _mm_set1_epi8(char(128));
  const __m128i xw = _mm_set1_epi16(255);
  const __m128i yBytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(y));
  const __m128i crBiased =
      _mm_xor_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr)), signflip);
  const __m128i cbBiased =
      _mm_xor_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb)), signflip);
  const __m128i yw = _mm_unpacklo_epi8(yBias, yBytes);
  const __m128i crw = _mm_unpacklo_epi8(_mm_setzero_si128(), crBiased);
  const __m128i cbw = _mm_unpacklo_epi8(_mm_setzero_si128(), cbBiased);
  const __m128i yws = _mm_srli_epi16(yw, 4);
  const __m128i cr0 = _mm_mulhi_epi16(crConst0, crw);
  const __m128i cb0 = _mm_mulhi_epi16(cbConst0, cbw);
  const __m128i cb1 = _mm_mulhi_epi16(cbw, cbConst1);
  const __m128i cr1 = _mm_mulhi_epi16(crw, crConst1);
  const __m128i rws = _mm_add_epi16(cr0, yws);
  const __m128i gwt = _mm_add_epi16(cb0, yws);
  const __m128i bws = _mm_add_epi16(yws, cb1);
  const __m128i gws = _mm_add_epi16(gwt, cr1);
  const __m128i rw = _mm_srai_epi16(rws, 4);
  const __m128i bw = _mm_srai_epi16(bws, 4);
  const __m128i gw = _mm_srai_epi16(gws, 4);
  const __m128i brb = _mm_packus_epi16(bw, rw);
  const __m128i gxb = _mm_packus_epi16(gw, xw);
  const __m128i t0 = _mm_unpacklo_epi8(brb, gxb);
  const __m128i t1 = _mm_unpackhi_epi8(brb, gxb);
  *low = _mm_unpacklo_epi16(t0, t1);
  *high = _mm_unpackhi_epi16(t0, t1);
}

// Four B, G, R, X pixels as twelve bytes B, G, R: each half's two pixels
// close up, then the halves meet.
inline void FourBgrxAsBgr(__m128i v, uint8_t* out) {
  const __m128i halves = _mm_or_si128(_mm_and_si128(v, _mm_set_epi32(0, 0xFFFFFF, 0, 0xFFFFFF)),
                                      _mm_slli_epi64(_mm_srli_epi64(v, 32), 24));
  const __m128i packed =
      _mm_or_si128(_mm_and_si128(halves, _mm_set_epi32(0, 0, 0xFFFF, -1)),
                   _mm_srli_si128(_mm_and_si128(halves, _mm_set_epi32(0xFFFF, -1, 0, 0)), 2));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
  const uint32_t last = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(packed, 8)));
  std::memcpy(out + 8, &last, 4);
}

// Into the bitmap's row: eight pixels at a time as stb's SSE2 conversion
// computes them, the rest through stb's own code for them, and the values
// of its portable conversion throughout.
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
  int i = 0;
  for (; i + 8 <= count; i += 8, row += 24) {
    __m128i low, high;
    EightYCbCrAsBgrx(y + i, cb + i, cr + i, &low, &high);
    FourBgrxAsBgr(low, row);
    FourBgrxAsBgr(high, row + 12);
  }
  if (i == count) return;
  alignas(16) stbi_uc rgbx[8 * 4];
  stbi__YCbCr_to_RGB_simd(rgbx, y + i, cb + i, cr + i, count - i, 4);
  for (int k = 0; i + k < count; ++k, row += 3) {
    row[0] = rgbx[4 * k + 2];
    row[1] = rgbx[4 * k + 1];
    row[2] = rgbx[4 * k];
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
