// stb_image behind a small interface, limited to the plug-in's three formats
// and decoding from memory only. Two builds of it: the portable one, and for
// JPEG one with stb's SSE2 kernels (IDCT, colour conversion, upsampling),
// which stb makes to give the same bytes as its portable ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Width, height of a picture stb reads; false when it cannot.
bool StbInfo(const uint8_t* data, int size, int* width, int* height);

// Pixels as R, G, B rows top to bottom, no padding; null on failure. Freed
// with StbFree (both builds share one heap). JPEG through its own two, which
// also fail on a block stb's IDCT cannot compute.
uint8_t* StbLoadRgb(const uint8_t* data, int size, int* width, int* height);
uint8_t* StbLoadJpegRgb(const uint8_t* data, int size, int* width, int* height);

// A bottom-up bitmap of width x height pixels (blue, green, red; rows of
// stride bytes, padding left alone) that the SSE2 build colours a YCbCr
// JPEG's rows straight into, instead of its own buffer. rowsDone counts
// them: height when the bitmap holds the picture, 0 when the picture took
// another road (grey, RGB, CMYK) and the pixels returned hold it; the
// pixels are null on failure as above, and otherwise to be freed.
struct StbBgrRows {
  uint8_t* pixels = nullptr;
  size_t stride = 0;
  int width = 0, height = 0;
  int rowsDone = 0;
};
uint8_t* StbLoadJpegIntoSse2(const uint8_t* data, int size, int* width, int* height,
                             StbBgrRows* rows);
void StbFree(void* pixels);

// Whether the SSE2 build is there, and whether this processor can run it.
bool StbSse2Built();
bool StbSse2Usable();

struct StbFreeer {
  void operator()(uint8_t* p) const { StbFree(p); }
};
using StbPixels = std::unique_ptr<uint8_t, StbFreeer>;
