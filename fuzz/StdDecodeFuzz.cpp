// The standard decoder plug-in's decoding (JPEG, PNG, BMP through stb_image)
// on any bytes: the preview road hands it the embedded JPEG, the host any
// picture file. A decode is either empty or exactly the DIB the probe sized,
// and a JPEG's pixels are those of stb's own entropy decoding.
#include <cstring>

#include "fuzz/FuzzTarget.h"
#include "imagelib/DibHeader.h"
#include "stdplugin/StbImage.h"
#include "stdplugin/StdDecoder.h"
#include "tests/stdplugin/StbReference.h"

int FuzzStdDecode(const uint8_t* data, size_t size) {
  StdPictureInfo info = ProbeStdPicture(data, size);
  if (info.format == StdFormat::None) return 0;
  FUZZ_CHECK(info.width > 0 && info.height > 0);
  FUZZ_CHECK(uint64_t(info.width) * info.height <= kStdMaxPixels);
  // Decoding is bounded by the probe; the biggest pictures only cost time here.
  if (uint64_t(info.width) * info.height > (uint64_t(1) << 18)) return 0;
  if (info.format == StdFormat::Jpeg) {
    int w = 0, h = 0, stbW = 0, stbH = 0;
    StbPixels ours(StbLoadJpegRgb(data, int(size), &w, &h));
    StbPixels stb(StbReferenceJpegRgb(data, int(size), &stbW, &stbH));
    FUZZ_CHECK((ours == nullptr) == (stb == nullptr));
    if (ours) {
      FUZZ_CHECK(w == stbW && h == stbH);
      FUZZ_CHECK(std::memcmp(ours.get(), stb.get(), size_t(w) * size_t(h) * 3) == 0);
    }
  }
  std::vector<uint8_t> dib = DecodeStdPicture(data, size);
  if (dib.empty()) return 0;
  FUZZ_CHECK(dib.size() >= sizeof(DibHeader));
  DibHeader h;
  std::memcpy(&h, dib.data(), sizeof h);
  FUZZ_CHECK(h.biSize == 40 && h.biBitCount == 24 && h.biHeight > 0);
  FUZZ_CHECK(uint32_t(h.biWidth) == info.width && uint32_t(h.biHeight) == info.height);
  FUZZ_CHECK(dib.size() == 40 + size_t(DibStride(24, info.width)) * info.height);
  return 0;
}

KORVID_FUZZ_REGISTER(std_decode, FuzzStdDecode)
