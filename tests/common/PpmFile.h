// Reads the binary 8-bit PPM that ImageMagick and dcraw write: R, G, B,
// rows top to bottom, no padding.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

inline bool ReadPpm(const std::string& path, uint32_t* width, uint32_t* height,
                    std::vector<uint8_t>* rgb) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int max = 0;
  in >> magic >> *width >> *height >> max;
  in.get();
  if (!in || magic != "P6" || max != 255) return false;
  rgb->resize(size_t(*width) * *height * 3);
  in.read(reinterpret_cast<char*>(rgb->data()), std::streamsize(rgb->size()));
  return bool(in);
}
