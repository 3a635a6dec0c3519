// Until the standard decoder refuses them (tests/reliability
// StdDecoderJpegTest), JPEG streams with a DHT segment listing more than 256
// codes are kept from stb_image 2.27 so the fuzzer can look further. Every
// FF C4 anywhere is read as stb would read a DHT segment.
#pragma once

#include <cstddef>
#include <cstdint>

inline bool HasOverlongHuffmanTable(const uint8_t* d, size_t n) {
  for (size_t at = 0; at + 4 <= n; ++at) {
    if (d[at] != 0xff || d[at + 1] != 0xc4) continue;
    long length = long((d[at + 2] << 8) | d[at + 3]) - 2;
    size_t p = at + 4;
    while (length > 0 && p + 17 <= n) {
      unsigned total = 0;
      for (int i = 0; i < 16; ++i) total += d[p + 1 + i];
      if (total > 256) return true;
      p += 17 + total;
      length -= 17 + long(total);
    }
  }
  return false;
}
