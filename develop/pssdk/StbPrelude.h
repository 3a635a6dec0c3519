// Include right before stb_image's implementation in every unit that builds
// it. Nothing of stb's may then live in thread-local storage: the runtime
// allocates a variable's block on a thread's first use and aborts when it
// cannot, and stb keeps its failure text and load flags there. Ours are
// plain globals that are only read, and its failure text is left out.
#pragma once

#define STBI_NO_THREAD_LOCALS
#define STBI_NO_FAILURE_STRINGS

// stb calls its IDCT and colour kernels with no context, and ours need their
// decode's (the feed, the bitmap): each of stb's calls goes to a dispatcher
// that gets the decoder too, which every call site of stb's names z.
namespace {

template <typename Jpeg>
void StbIdctCall(Jpeg* z, unsigned char* out, int stride, short* data);
template <typename Jpeg>
void StbColourCall(Jpeg* z, unsigned char* out, const unsigned char* y, const unsigned char* cb,
                   const unsigned char* cr, int count, int step);

}  // namespace

// Only calls expand (the member's declaration and assignments are not
// followed by "("), into "z->kernel ? dispatcher(z, ...) : void()": the
// kernel stays the member stb set or ours, the dispatcher calls it.
// StbJpegLoad.h undefines both after stb.
#define idct_block_kernel(out, stride, data) \
  idct_block_kernel ? StbIdctCall(z, out, stride, data) : void()
#define YCbCr_to_RGB_kernel(out, y, cb, cr, count, step) \
  YCbCr_to_RGB_kernel ? StbColourCall(z, out, y, cb, cr, count, step) : void()
