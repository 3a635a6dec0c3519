#include "stdplugin/StdDecoder.h"

#include <cstring>
#include <limits>

#include "develop/pssdk/JpegMarkers.h"
#include "stdplugin/StbImage.h"

namespace {
StdFormat Signature(const uint8_t* d, size_t n) {
  if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return StdFormat::Jpeg;
  if (n >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0) return StdFormat::Png;
  if (n >= 2 && d[0] == 'B' && d[1] == 'M') return StdFormat::Bmp;
  return StdFormat::None;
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
  if (!data || size > size_t(std::numeric_limits<int>::max())) return info;
  const StdFormat format = Signature(data, size);
  if (format == StdFormat::None) return info;
  // stb_image writes past its tables on some malformed Huffman tables.
  if (format == StdFormat::Jpeg && !JpegSegmentsAreSound(ByteView(data, size))) return info;
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(data, int(size), &w, &h, &comp)) return info;
  if (w <= 0 || h <= 0 || uint64_t(w) * uint64_t(h) > kStdMaxPixels) return info;
  info.format = format;
  info.width = uint32_t(w);
  info.height = uint32_t(h);
  return info;
}

std::vector<uint8_t> DecodeStdPicture(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  const StdPictureInfo info = ProbeStdPicture(data, size);
  if (info.format == StdFormat::None) return out;
  int w = 0, h = 0, comp = 0;
  StbPixels rgb(stbi_load_from_memory(data, int(size), &w, &h, &comp, 3));
  if (!rgb || uint32_t(w) != info.width || uint32_t(h) != info.height) return out;
  const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
  try {
    out.assign(40 + stride * size_t(h), 0);
  } catch (const std::bad_alloc&) {
    return out;
  }
  uint8_t* header = out.data();
  PutU32(header, 40);
  PutU32(header + 4, uint32_t(w));
  PutU32(header + 8, uint32_t(h));
  header[12] = 1;   // planes
  header[14] = 24;  // bits
  for (int y = 0; y < h; ++y) {
    const uint8_t* in = rgb.get() + size_t(y) * size_t(w) * 3;
    uint8_t* row = out.data() + 40 + size_t(h - 1 - y) * stride;
    for (int x = 0; x < w; ++x) {
      row[3 * x] = in[3 * x + 2];
      row[3 * x + 1] = in[3 * x + 1];
      row[3 * x + 2] = in[3 * x];
    }
  }
  return out;
}
