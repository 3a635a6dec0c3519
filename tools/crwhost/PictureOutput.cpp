/*
 * Writes a packed DIB, an info header with the pixels behind it in one block, to a file whose
 * extension picks the format. WritePackedDib checks the name and the minimum size, then branches.
 * BMP gets a file header in front of the unchanged block; PNG and JPEG first go through
 * TopDownRgb, which validates the header and reorders rows and colours. A failed write deletes its
 * output file.
 */
#include "tools/crwhost/PictureOutput.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

// stb's writers, private to this file: other libraries of the build carry their own copies.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"
#pragma GCC diagnostic pop

namespace {

std::string Lower(std::string text) {
  // tolower is undefined for negative values, which a plain char above 0x7F can be.
  for (char& c : text) c = char(tolower(static_cast<unsigned char>(c)));
  return text;
}

bool EndsWith(const std::string& text, const char* ending) {
  size_t n = std::strlen(ending);
  return text.size() >= n && text.compare(text.size() - n, n, ending) == 0;
}

bool WriteBmp(const uint8_t* dib, uint32_t size, const std::string& path) {
  BITMAPFILEHEADER file = {};
  file.bfType = 0x4D42;  // "BM"
  file.bfSize = sizeof file + size;
  // With a 40-byte info header this is 14 + 40 = 54.
  file.bfOffBits = sizeof file + reinterpret_cast<const BITMAPINFOHEADER*>(dib)->biSize;
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  bool ok = std::fwrite(&file, sizeof file, 1, out) == 1 && std::fwrite(dib, 1, size, out) == size;
  // fclose stands first so that it runs even after a failed write; its result counts because
  // buffered data may only reach the disk here.
  ok = std::fclose(out) == 0 && ok;
  if (!ok) DeleteFileA(path.c_str());  // no half-written picture
  return ok;
}

// The block's pixels top-down in R, G, B, as the PNG and JPEG writers take them.
bool TopDownRgb(const uint8_t* dib, uint32_t size, std::vector<uint8_t>* rgb, uint32_t* width,
                uint32_t* height, std::string* error) {
  const BITMAPINFOHEADER& h = *reinterpret_cast<const BITMAPINFOHEADER*>(dib);
  // Nothing is converted: other depths, compressed blocks and empty sizes are refused before any
  // pixel is read.
  if (h.biBitCount != 24 || h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight == 0) {
    *error = "only uncompressed 24-bit bitmaps are written as PNG or JPEG";
    return false;
  }
  *width = uint32_t(h.biWidth);
  *height = uint32_t(h.biHeight < 0 ? -int64_t(h.biHeight) : h.biHeight);
  // DIB rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes, and (120 + 31) / 32 * 4
  // gives 16.
  uint64_t stride = (uint64_t(*width) * 24 + 31) / 32 * 4;
  // Checked in 64 bits, so a huge width or height cannot wrap around and pass; the loops below
  // rely on it.
  if (h.biSize + stride * *height > size) {
    *error = "the bitmap block is shorter than its header says";
    return false;
  }
  const uint8_t* pixels = dib + h.biSize;
  rgb->resize(size_t(*width) * *height * 3);
  for (uint32_t y = 0; y < *height; ++y) {
    // With a positive height of 3, output row 0 comes from stored row 2.
    uint32_t sourceRow =
        h.biHeight > 0 ? *height - 1 - y : y;  // bottom-up unless the height is negative
    const uint8_t* source = pixels + sourceRow * stride;
    uint8_t* target = rgb->data() + size_t(y) * *width * 3;
    for (uint32_t x = 0; x < *width; ++x) {
      // A DIB stores blue, green, red, so the outer two bytes change places.
      target[3 * x] = source[3 * x + 2];
      target[3 * x + 1] = source[3 * x + 1];
      target[3 * x + 2] = source[3 * x];
    }
  }
  return true;
}

bool WriteEncoded(PictureFormat format, const uint8_t* dib, uint32_t size, const std::string& path,
                  int quality, std::string* error) {
  std::vector<uint8_t> rgb;
  uint32_t width = 0, height = 0;
  if (!TopDownRgb(dib, size, &rgb, &width, &height, error)) return false;
  int written =
      format == PictureFormat::kPng
          ? stbi_write_png(path.c_str(), int(width), int(height), 3, rgb.data(), int(width * 3))
          : stbi_write_jpg(path.c_str(), int(width), int(height), 3, rgb.data(), quality);
  if (!written) {
    *error = "cannot write " + path;
    DeleteFileA(path.c_str());
  }
  return written != 0;
}

}  // namespace

// Looks at the ending only and ignores case, so "A.JPG" is a JPEG; any other ending gives kNone.
PictureFormat FormatOfName(const std::string& path) {
  std::string name = Lower(path);
  if (EndsWith(name, ".png")) return PictureFormat::kPng;
  if (EndsWith(name, ".bmp")) return PictureFormat::kBmp;
  if (EndsWith(name, ".jpg") || EndsWith(name, ".jpeg")) return PictureFormat::kJpeg;
  return PictureFormat::kNone;
}

// The added dot lets a bare word such as "png" pass through the same test as a file name.
PictureFormat FormatOfWord(const std::string& word) { return FormatOfName("." + word); }

const char* FormatExtension(PictureFormat format) {
  switch (format) {
    case PictureFormat::kPng:
      return ".png";
    case PictureFormat::kBmp:
      return ".bmp";
    case PictureFormat::kJpeg:
      return ".jpg";
    // kNone has no extension, so the caller gets an empty string, not null.
    default:
      return "";
  }
}

bool WritePackedDib(const uint8_t* dib, uint32_t size, const std::string& path, std::string* error,
                    int jpegQuality) {
  PictureFormat format = FormatOfName(path);
  if (format == PictureFormat::kNone) {
    *error = path + ": not a picture name crwhost writes (.png, .bmp or .jpg)";
    return false;
  }
  // Has to precede both writers, which read the block as a BITMAPINFOHEADER.
  if (size < sizeof(BITMAPINFOHEADER)) {
    *error = "the bitmap block is too small";
    return false;
  }
  bool ok = format == PictureFormat::kBmp
                ? WriteBmp(dib, size, path)
                : WriteEncoded(format, dib, size, path, jpegQuality, error);
  // WriteBmp sets no message of its own. The caller should pass an empty error, as text already in
  // it would be kept.
  if (!ok && error->empty()) *error = "cannot write " + path;
  return ok;
}
