// Writes a packed 24-bit DIB as a picture file: BMP, PNG or JPEG, by the
// name's extension. Nothing is left behind when writing fails.
#pragma once

#include <cstdint>
#include <string>

enum class PictureFormat { kNone, kBmp, kPng, kJpeg };

// By the extension, ignoring case: .bmp, .png, .jpg or .jpeg; kNone otherwise.
PictureFormat FormatOfName(const std::string& path);
// "png", "bmp", "jpg" (also "jpeg"), ignoring case; kNone otherwise.
PictureFormat FormatOfWord(const std::string& word);
// The extension written for a format, with its dot.
const char* FormatExtension(PictureFormat format);

constexpr int kDefaultJpegQuality = 90;

// false with a message in error; a name of no known format is refused.
bool WritePackedDib(const uint8_t* dib, uint32_t size, const std::string& path, std::string* error,
                    int jpegQuality = kDefaultJpegQuality);
