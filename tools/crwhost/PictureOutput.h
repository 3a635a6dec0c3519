// Writes a packed 24-bit DIB as a .bmp file, or as .png (by the name's ending).
#pragma once

#include <cstdint>
#include <string>

// false with a message in error.
bool WritePackedDib(const uint8_t* dib, uint32_t size, const std::string& path, std::string* error);
