// stb_image's JPEG load with guards around its entropy decoder and IDCT, for
// every unit that builds stb's implementation (the SDK's view road, the
// standard decoder's two kernels): include after it, and StbPrelude.h
// before it. A damaged stream drives stb's integer arithmetic past 32 bits
// in three places; a picture that would get there is refused rather than
// decoded into garbage, and no step of stb's is left undefined on the way.
// Nor is any pixel: what the scans never reach is a neutral grey.
#pragma once

#ifndef idct_block_kernel
#error "include develop/pssdk/StbPrelude.h before stb_image.h"
#endif
#undef idct_block_kernel
#undef YCbCr_to_RGB_kernel

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "util/ByteView.h"

// Largest coefficient magnitude for which stb's IDCT stays inside 32 bits,
// worked out from its constants with every sign pattern at this size. An
// 8-bit picture's coefficients stay within 2048, whatever its quantisers.
constexpr int kIdctLimit = 2328;

// Asked of every block: eight lanes a step where the unit has SSE2, else
// without a branch per coefficient.
inline bool IdctInputInRange(const short* block) {
#ifdef __SSE2__
  const __m128i high = _mm_set1_epi16(kIdctLimit), low = _mm_set1_epi16(-kIdctLimit);
  __m128i outside = _mm_setzero_si128();
  for (int i = 0; i < 64; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i));
    outside =
        _mm_or_si128(outside, _mm_or_si128(_mm_cmpgt_epi16(v, high), _mm_cmplt_epi16(v, low)));
  }
  return _mm_movemask_epi8(outside) == 0;
#else
  int outside = 0;
  for (int i = 0; i < 64; ++i) outside |= (block[i] > kIdctLimit) | (block[i] < -kIdctLimit);
  return outside == 0;
#endif
}

namespace {

// A decode's own colour conversion of YCbCr rows in place of stb's kernel,
// with what it colours into.
struct JpegColourRows {
  void (*convert)(void* target, const stbi__jpeg& j, stbi_uc* out, const stbi_uc* y,
                  const stbi_uc* cb, const stbi_uc* cr, int count, int step) = nullptr;
  void* target = nullptr;
};

// stb reads the stream through these callbacks, so that it can be watched
// between bytes: in large pieces, but each 0xFF and the byte after it alone
// (a marker is where stb stops reading), and a byte at a time in a
// progressive picture, whose DC scans have no other point to check at. The
// feed is the stream's user pointer, which is how the kernels reach it.
struct JpegFeed {
  const stbi_uc* at;
  const stbi_uc* end;
  stbi__jpeg* j = nullptr;
  JpegColourRows colour;
  bool afterFf = false;
  bool refused = false;
  bool planesSet = false;
};

// stb keeps each component's running DC in an int and multiplies it by the
// DC quantiser (progressive: by 1 << Al). An 8-bit picture's DC coefficient
// lies within 1024 and is rounded to a multiple of the quantiser, so the
// product stays within 2048; a damaged stream's grows without bound.
// Checked after every block (baseline) or byte (progressive): from inside
// the limit, what stb decodes before the next check cannot pass 32 bits.
inline bool DcInRange(const stbi__jpeg& j) {
  for (const auto& c : j.img_comp) {
    const int64_t scale = j.progressive ? int64_t(1) << j.succ_low : j.dequant[c.tq & 3][0];
    if (std::llabs(int64_t(c.dc_pred)) * scale > kIdctLimit) return false;
  }
  return true;
}

// After a marker or the end of the data stb decodes the rest of the scan
// from zero bits without reading again; in a first DC scan every block then
// adds the difference of the all-zero code, stb's first symbol. Room is
// left for the blocks in what stb had already read.
inline bool ZeroFillInRange(const stbi__jpeg& j) {
  if (!j.progressive || j.spec_start != 0 || j.succ_high != 0) return true;
  for (int k = 0; k < j.scan_n && k < 4; ++k) {
    const auto& c = j.img_comp[j.order[k] & 3];
    const int zeroCode = j.huff_dc[c.hd & 3].values[0];
    const int64_t step = zeroCode > 15 ? 0 : (int64_t(1) << zeroCode) - 1;
    const int64_t blocks = int64_t(j.img_mcu_x) * j.img_mcu_y * c.h * c.v;
    const int64_t reach = std::llabs(int64_t(c.dc_pred)) + 3 * 32767 + blocks * step;
    if (reach > (INT_MAX >> j.succ_low)) return false;
  }
  return true;
}

// The decode fails; every further DC difference is made 0, so that nothing
// grows while stb finishes.
inline void Refuse(JpegFeed& f) {
  f.refused = true;
  for (auto& c : f.j->img_comp) c.dc_pred = 0;
  if (f.j->progressive)
    for (auto& h : f.j->huff_dc) std::memset(h.values, 0, sizeof h.values);
}

// A scan that meets a marker other than a restart ends there in stb (so
// does a picture whose later scans are missing), and the blocks it never
// reached would keep what the allocator left in the planes. They are set
// as all-zero coefficients decode, mid grey, as libjpeg shows data that
// ends early: the planes (baseline) or the coefficients (progressive),
// once stb has made them and before its first block.
inline void SetPlanesBeforeTheScans(JpegFeed& f) {
  stbi__jpeg& j = *f.j;
  if (f.planesSet || !j.img_comp[0].raw_data) return;
  f.planesSet = true;
  for (int i = 0; i < j.s->img_n && i < 4; ++i) {
    auto& c = j.img_comp[i];
    const size_t samples = size_t(c.w2) * size_t(c.h2);
    if (c.data) std::memset(c.data, 128, samples);
    if (c.coeff) std::memset(c.coeff, 0, samples * sizeof(short));
  }
}

inline int FeedRead(void* user, char* out, int room) {
  JpegFeed& f = *static_cast<JpegFeed*>(user);
  stbi__jpeg* j = f.j;
  if (j) SetPlanesBeforeTheScans(f);
  if (f.at == f.end) {
    if (j && !ZeroFillInRange(*j)) Refuse(f);
    return 0;
  }
  size_t n = 1;
  if (f.afterFf) {
    if (j && *f.at != 0x00 && *f.at != 0xFF) {
      // A marker: stb stops filling its bit buffer and may then take more
      // bits than it holds, its count going negative until the next fill
      // shifts by 32 or more. Past a marker stb reads zeros, as past the
      // end of the data; eight of them are counted as held already.
      if (j->code_bits < 8) j->code_bits = 8;
      if (!ZeroFillInRange(*j)) Refuse(f);
    }
  } else if (*f.at != 0xFF && !(j && j->progressive)) {
    const size_t left = std::min(size_t(f.end - f.at), size_t(room));
    n = ByteView(f.at, left).find(0xFF, 0);
  }
  if (j && j->progressive && !DcInRange(*j)) Refuse(f);
  std::memcpy(out, f.at, n);
  f.afterFf = f.at[n - 1] == 0xFF;
  f.at += n;
  return int(n);
}

inline void FeedSkip(void* user, int n) {
  JpegFeed& f = *static_cast<JpegFeed*>(user);
  if (n > 0) f.at += std::min(size_t(n), size_t(f.end - f.at));
  f.afterFf = false;
}

inline int FeedEnd(void* user) {
  const JpegFeed& f = *static_cast<const JpegFeed*>(user);
  return f.at == f.end;
}

// The decode's feed when stb reads through ours, else null (stb's own
// loads in the same unit).
template <typename Jpeg>
JpegFeed* FeedOf(const Jpeg& z) {
  return z.s->io.read == FeedRead ? static_cast<JpegFeed*>(z.s->io_user_data) : nullptr;
}

// A block past the IDCT's range is left black; the load then fails.
template <typename Jpeg>
void StbIdctCall(Jpeg* z, stbi_uc* out, int stride, short* data) {
  JpegFeed* feed = FeedOf(*z);
  if (!feed) return z->idct_block_kernel(out, stride, data);
  JpegFeed& f = *feed;
  SetPlanesBeforeTheScans(f);
  if (!f.j->progressive && !DcInRange(*f.j)) Refuse(f);
  if (!IdctInputInRange(data)) {
    f.refused = true;
    for (int row = 0; row < 8; ++row) std::memset(out + row * stride, 0, 8);
    return;
  }
  z->idct_block_kernel(out, stride, data);
}

template <typename Jpeg>
void StbColourCall(Jpeg* z, stbi_uc* out, const stbi_uc* y, const stbi_uc* cb, const stbi_uc* cr,
                   int count, int step) {
  JpegFeed* f = FeedOf(*z);
  if (f && f->colour.convert)
    return f->colour.convert(f->colour.target, *z, out, y, cb, cr, count, step);
  z->YCbCr_to_RGB_kernel(out, y, cb, cr, count, step);
}

// What stbi_load_from_memory does for a JPEG, R, G, B out, with Kernel as
// the IDCT; colour, when given, converts the YCbCr rows instead of stb.
template <void (*Kernel)(stbi_uc*, int, short*)>
stbi_uc* LoadJpegRgb(const stbi_uc* data, int size, int* width, int* height,
                     JpegColourRows colour = {}) {
  JpegFeed feed;
  feed.at = data;
  feed.end = data + size;
  feed.colour = colour;
  stbi_io_callbacks io = {FeedRead, FeedSkip, FeedEnd};
  stbi__context s;
  stbi__start_callbacks(&s, &io, &feed);
  stbi__jpeg* j = static_cast<stbi__jpeg*>(stbi__malloc(sizeof(stbi__jpeg)));
  if (!j) return nullptr;
  // stb leaves fields it has not read yet as the heap had them; the feed
  // looks at some before the first scan sets them.
  std::memset(j, 0, sizeof *j);
  j->s = &s;
  stbi__setup_jpeg(j);
  j->idct_block_kernel = Kernel;
  feed.j = j;
  int comp = 0;
  stbi_uc* pixels = load_jpeg_image(j, width, height, &comp, 3);
  STBI_FREE(j);
  if (pixels && feed.refused) {
    stbi_image_free(pixels);
    return nullptr;
  }
  return pixels;
}

}  // namespace
