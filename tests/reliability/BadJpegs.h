// JPEG streams that stb_image 2.27 mishandles.
#pragma once

#include <cstdint>
#include <vector>

// SOI, then one DHT segment of table class 0 whose 16 counts sum to
// 16 x 17 = 272: stb_image writes past its 257-entry size table.
inline std::vector<uint8_t> OverlongHuffmanJpeg() {
  std::vector<uint8_t> j = {0xff, 0xd8, 0xff, 0xc4};
  const unsigned total = 16 * 17;
  const unsigned length = 2 + 17 + total;
  j.push_back(uint8_t(length >> 8));
  j.push_back(uint8_t(length));
  j.push_back(0x00);
  for (int i = 0; i < 16; ++i) j.push_back(17);
  for (unsigned i = 0; i < total; ++i) j.push_back(uint8_t(i));
  j.insert(j.end(), {0xff, 0xd9});
  return j;
}
