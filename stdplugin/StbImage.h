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
uint8_t* StbLoadJpegRgbSse2(const uint8_t* data, int size, int* width, int* height);
void StbFree(void* pixels);

// Whether the SSE2 build is there, and whether this processor can run it.
bool StbSse2Built();
bool StbSse2Usable();

struct StbFreeer {
  void operator()(uint8_t* p) const { StbFree(p); }
};
using StbPixels = std::unique_ptr<uint8_t, StbFreeer>;
