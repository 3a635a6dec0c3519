// stb_image's portable build: every format, no SIMD.
#include "stdplugin/StbImage.h"
#include "stdplugin/StbAllocator.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_SIMD
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include "develop/pssdk/StbPrelude.h"
#include "stdplugin/StbScanRoute.h"
#include <stb_image.h>

#include "develop/pssdk/StbJpegLoad.h"
#include "stdplugin/StbBaselineScan.h"

bool StbInfo(const uint8_t* data, int size, int* width, int* height) {
  // comp receives the channel count of the file itself, which this interface does not pass on.
  int comp = 0;
  return stbi_info_from_memory(data, size, width, height, &comp) != 0;
}

uint8_t* StbLoadRgb(const uint8_t* data, int size, int* width, int* height) {
  int comp = 0;
  // The final 3 asks stb for three channels whatever the file holds, so grey is spread over R, G
  // and B and alpha is dropped.
  return stbi_load_from_memory(data, size, width, height, &comp, 3);
}

uint8_t* StbLoadJpegRgb(const uint8_t* data, int size, int* width, int* height) {
  return LoadJpegRgb<stbi__idct_block>(data, size, width, height);
}

void StbFree(void* pixels) { stbi_image_free(pixels); }

bool StbSse2Usable() {
  // The build is asked first: where it lacks the SSE2 unit, StbLoadJpegIntoSse2 only returns null,
  // so a capable processor must still count as unusable.
  if (!StbSse2Built()) return false;
#ifdef _WIN32
  return IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE) != 0;
#elif defined(__i386__) || defined(__x86_64__)
  return __builtin_cpu_supports("sse2");
#else
  return false;
#endif
}
