// stb_image's JPEG load with its IDCT kernel guarded, for the two units that
// build stb's implementation: include after it. stb's integer IDCT
// overflows 32 bits when a coefficient exceeds kIdctLimit, which a damaged
// stream reaches easily (coefficients are any 16-bit value); a picture
// with such a block is refused rather than decoded into garbage.
#pragma once

#include <cstring>

// Largest coefficient magnitude for which stb's IDCT stays inside 32 bits,
// worked out from its constants with every sign pattern at this size. An
// 8-bit picture's coefficients stay within 2048, whatever its quantisers.
constexpr int kIdctLimit = 2328;

inline bool IdctInputInRange(const short* block) {
  for (int i = 0; i < 64; ++i)
    if (block[i] > kIdctLimit || block[i] < -kIdctLimit) return false;
  return true;
}

namespace {

thread_local bool t_idct_refused = false;

// The block of an out-of-range input is left black; the load then fails.
template <void (*Kernel)(stbi_uc*, int, short*)>
void GuardedIdct(stbi_uc* out, int out_stride, short data[64]) {
  if (!IdctInputInRange(data)) {
    t_idct_refused = true;
    for (int row = 0; row < 8; ++row) std::memset(out + row * out_stride, 0, 8);
    return;
  }
  Kernel(out, out_stride, data);
}

// What stbi_load_from_memory does for a JPEG, R, G, B out, with Kernel as
// the IDCT.
template <void (*Kernel)(stbi_uc*, int, short*)>
stbi_uc* LoadJpegRgb(const stbi_uc* data, int size, int* width, int* height) {
  stbi__context s;
  stbi__start_mem(&s, data, size);
  stbi__jpeg* j = static_cast<stbi__jpeg*>(stbi__malloc(sizeof(stbi__jpeg)));
  if (!j) return nullptr;
  j->s = &s;
  stbi__setup_jpeg(j);
  j->idct_block_kernel = GuardedIdct<Kernel>;
  t_idct_refused = false;
  int comp = 0;
  stbi_uc* pixels = load_jpeg_image(j, width, height, &comp, 3);
  STBI_FREE(j);
  if (pixels && t_idct_refused) {
    stbi_image_free(pixels);
    return nullptr;
  }
  return pixels;
}

}  // namespace
