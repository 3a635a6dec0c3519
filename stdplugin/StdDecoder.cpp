/*
 * Turns a JPEG, PNG or BMP held in memory into a 40-byte bitmap header followed by 24-bit rows.
 * Probing comes first: it matches the signature, checks the structure of the file and reads its
 * size, and the result sizes the caller's buffer. Decoding then takes that same result and either
 * lets the SSE2 JPEG build colour rows directly in the buffer, or gets an RGB picture from stb and
 * flips, swaps and pads it. The one-call form at the end runs these steps in order.
 */
#include "stdplugin/StdDecoder.h"

#include <cstring>
#include <limits>
#include <new>

#include "develop/pssdk/JpegMarkers.h"
#include "stdplugin/BmpPalette.h"
#include "stdplugin/PngChunks.h"
#include "stdplugin/StbImage.h"

namespace {
// Each length test stands before the bytes it covers, so a short or empty input falls through to
// None without being read past its end.
StdFormat Signature(const uint8_t* d, size_t n) {
  if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return StdFormat::Jpeg;
  if (n >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0) return StdFormat::Png;
  if (n >= 2 && d[0] == 'B' && d[1] == 'M') return StdFormat::Bmp;
  return StdFormat::None;
}

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "pixels are swapped as little-endian words");

// Four R, G, B pixels as B, G, R, in three 32-bit words.
inline void SwapFourPixels(const uint8_t* in, uint8_t* out) {
  uint32_t a, b, c;  // R0 G0 B0 R1 | G1 B1 R2 G2 | B2 R3 G3 B3
  std::memcpy(&a, in, 4);
  std::memcpy(&b, in + 4, 4);
  std::memcpy(&c, in + 8, 4);
  // With input bytes 1 to 12, a is 0x04030201 and b is 0x08070605, so x becomes 0x06010203, stored
  // as 3, 2, 1, 6: the first pixel reversed, then the blue of the second.
  const uint32_t x = ((a >> 16) & 0xFF) | (a & 0xFF00) | ((a & 0xFF) << 16) | ((b & 0xFF00) << 16);
  const uint32_t y = (b & 0xFF) | ((a >> 24) << 8) | ((c & 0xFF) << 16) | (b & 0xFF000000u);
  const uint32_t z = ((b >> 16) & 0xFF) | ((c >> 24) << 8) | (c & 0xFF0000) | ((c & 0xFF00) << 16);
  std::memcpy(out, &x, 4);
  std::memcpy(out + 4, &y, 4);
  std::memcpy(out + 8, &z, 4);
}

void PutU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
}  // namespace

StdPictureInfo ProbeStdPicture(const uint8_t* data, size_t size) {
  StdPictureInfo info;
  // stb takes lengths as int, so a larger size would change value in the casts below.
  if (!data || size > size_t(std::numeric_limits<int>::max())) return info;
  const StdFormat format = Signature(data, size);
  if (format == StdFormat::None) return info;
  // stb_image writes past its tables on some malformed Huffman tables, and
  // reads ones never defined.
  if (format == StdFormat::Jpeg && !JpegSegmentsAreSound(ByteView(data, size))) return info;
  if (format == StdFormat::Png && !PngChunksAreSound(ByteView(data, size))) return info;
  if (format == StdFormat::Bmp &&
      !(BmpPaletteIsSound(ByteView(data, size)) && BmpPixelsStartInside(ByteView(data, size))))
    return info;
  int w = 0, h = 0;
  if (!StbInfo(data, int(size), &w, &h)) return info;
  // The product is taken in 64 bits, where two positive ints cannot overflow it.
  if (w <= 0 || h <= 0 || uint64_t(w) * uint64_t(h) > kStdMaxPixels) return info;
  // Filled in only after every check has passed, so a refused picture leaves format None and a
  // zero size.
  info.format = format;
  info.width = uint32_t(w);
  info.height = uint32_t(h);
  return info;
}

size_t StdPackedSize(const StdPictureInfo& info) {
  if (info.format == StdFormat::None) return 0;
  // Rounds the row up to a multiple of 4: width 5 gives 15 bytes, and (15 + 3) & ~3 is 16. With
  // height 2 the whole is 40 + 32 = 72 bytes.
  const size_t stride = (size_t(info.width) * 3 + 3) & ~size_t(3);
  return 40 + stride * size_t(info.height);
}

// info must come from probing these same bytes: out is sized from it, and the JPEG branches cast
// size to int relying on the probe's limit. After a false return out may already hold some rows.
bool DecodeStdPictureInto(const uint8_t* data, size_t size, const StdPictureInfo& info,
                          StdKernels kernels, uint8_t* out) {
  if (!data || !out || info.format == StdFormat::None) return false;
  int w = 0, h = 0;
  const bool sse2 =
      info.format == StdFormat::Jpeg &&
      (kernels == StdKernels::Sse2 || (kernels == StdKernels::Best && StbSse2Usable()));
  // An explicit request for Sse2 fails here for PNG and BMP too, while Best quietly falls back to
  // the portable build.
  if (kernels == StdKernels::Sse2 && !StbSse2Usable()) return false;
  const size_t stride = (size_t(info.width) * 3 + 3) & ~size_t(3);
  StbPixels rgb;
  StbBgrRows rows;
  rows.pixels = out + 40;
  rows.stride = stride;
  rows.width = int(info.width);
  rows.height = int(info.height);
  if (info.format != StdFormat::Jpeg) {
    // stb colours BMP pixels from its own table alone: hand it a full one.
    // And it copies an empty PNG data chunk from a null buffer.
    std::vector<uint8_t> mended;
    try {
      mended = info.format == StdFormat::Bmp ? BmpWithFullPalette(ByteView(data, size))
                                             : PngWithoutEmptyData(ByteView(data, size));
    } catch (const std::bad_alloc&) {
      return false;
    }
    // An empty mended means the caller's bytes are used as they are. The vector has to live until
    // the load below returns.
    const uint8_t* bytes = mended.empty() ? data : mended.data();
    const size_t length = mended.empty() ? size : mended.size();
    // Checked again because the mended copy has a length of its own, which the probe never saw.
    if (length > size_t(std::numeric_limits<int>::max())) return false;
    rgb.reset(StbLoadRgb(bytes, int(length), &w, &h));
  } else if (sse2) {
    rgb.reset(StbLoadJpegIntoSse2(data, int(size), &w, &h, &rows));
  } else {
    rgb.reset(StbLoadJpegRgb(data, int(size), &w, &h));
  }
  // The buffer and stride were computed from info, so a picture of another size would not fit the
  // row arithmetic below.
  if (!rgb || uint32_t(w) != info.width || uint32_t(h) != info.height) return false;
  // Fields not set below stay zero, among them the compression, which means plain RGB, and the
  // high bytes of the two 16-bit fields.
  std::memset(out, 0, 40);
  PutU32(out, 40);
  PutU32(out + 4, uint32_t(w));
  PutU32(out + 8, uint32_t(h));
  out[12] = 1;   // planes
  out[14] = 24;  // bits
  const size_t pad = stride - size_t(w) * 3;
  if (rows.rowsDone == h) {
    // Coloured straight into the bitmap's rows; only the padding is left.
    for (int y = 0; pad && y < h; ++y)
      std::memset(out + 40 + size_t(y) * stride + size_t(w) * 3, 0, pad);
    return true;
  }
  // With only part of the rows coloured in place, neither buffer holds a whole picture, since
  // those rows never reached stb's own.
  if (rows.rowsDone != 0) return false;
  // One pass from stb's rows into the bitmap's: bottom-up, blue first, padded.
  for (int y = 0; y < h; ++y) {
    const uint8_t* in = rgb.get() + size_t(y) * size_t(w) * 3;
    // The top row goes last: with h = 3, y = 0 lands in row 2 of the bitmap.
    uint8_t* row = out + 40 + size_t(h - 1 - y) * stride;
    int x = 0;
    // Width 10 takes two rounds of four pixels here and leaves two for the single-pixel loop.
    for (; x + 4 <= w; x += 4, in += 12, row += 12) SwapFourPixels(in, row);
    for (; x < w; ++x, in += 3, row += 3) {
      row[0] = in[2];
      row[1] = in[1];
      row[2] = in[0];
    }
    // row has moved past the last pixel by now, so these are the padding bytes.
    for (size_t i = 0; i < pad; ++i) row[i] = 0;
  }
  return true;
}

std::vector<uint8_t> DecodeStdPicture(const uint8_t* data, size_t size, StdKernels kernels) {
  std::vector<uint8_t> out;
  const StdPictureInfo info = ProbeStdPicture(data, size);
  if (info.format == StdFormat::None) return out;
  try {
    out.resize(StdPackedSize(info));
  } catch (const std::bad_alloc&) {
    // A failed resize leaves the vector empty, which is the failure result.
    return out;
  }
  if (!DecodeStdPictureInto(data, size, info, kernels, out.data())) out.clear();
  return out;
}
