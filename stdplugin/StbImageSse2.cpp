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
#include <stb_image.h>

#ifndef STBI_SSE2
#error "stb_image left its SSE2 kernels out"
#endif

#include "stdplugin/StbJpegLoad.h"

uint8_t* StbLoadJpegRgbSse2(const uint8_t* data, int size, int* width, int* height) {
  return LoadJpegRgb<stbi__idct_simd>(data, size, width, height);
}

bool StbSse2Built() { return true; }

#else

uint8_t* StbLoadJpegRgbSse2(const uint8_t*, int, int*, int*) { return nullptr; }
bool StbSse2Built() { return false; }

#endif
