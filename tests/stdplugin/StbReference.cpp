/*
 * Compiles a file-local, JPEG-only stb_image without SIMD and runs LoadJpegRgb on it with stb's
 * plain C inverse DCT as the kernel.
 */
#include "tests/stdplugin/StbReference.h"

#include "stdplugin/StbAllocator.h"

#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_SIMD
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include "develop/pssdk/StbPrelude.h"
#include <stb_image.h>

#include "develop/pssdk/StbJpegLoad.h"

uint8_t* StbReferenceJpegRgb(const uint8_t* data, int size, int* width, int* height) {
  return LoadJpegRgb<stbi__idct_block>(data, size, width, height);
}
