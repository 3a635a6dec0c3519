// crwhost's output files: the packed DIB as .bmp, or as .png or .jpg top-down in R, G, B.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// stb's reader, private to this file (the SDK stand-in has its own copy).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#include "stb_image.h"
#pragma GCC diagnostic pop
#include "tools/crwhost/PictureOutput.h"

namespace {

// 3 x 2, bottom-up: the block's first row is the picture's bottom row.
std::vector<uint8_t> SmallDib(int bitCount = 24) {
  // Three pixels take 9 bytes, padded to 12, so the block is 40 + 2 * 12 = 64 bytes. The bit count
  // changes the header alone; the pixels stay 24-bit.
  std::vector<uint8_t> dib(40 + 2 * 12, 0);
  BITMAPINFOHEADER& h = *reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
  h.biSize = 40;
  h.biWidth = 3;
  h.biHeight = 2;
  h.biPlanes = 1;
  h.biBitCount = WORD(bitCount);
  const uint8_t bottom[9] = {255, 0, 0, 0, 255, 0, 0, 0, 255};  // B, G, R: blue, green, red
  const uint8_t top[9] = {10, 20, 30, 40, 50, 60, 70, 80, 90};
  std::copy(bottom, bottom + 9, dib.begin() + 40);
  std::copy(top, top + 9, dib.begin() + 40 + 12);
  return dib;
}

std::string TempFile(const char* name) {
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  // GetTempPathA returns a path that ends in a backslash, so the name can follow directly.
  return std::string(temp) + name;
}

}  // namespace

TEST(PictureOutput, PngIsTopDownRedGreenBlue) {
  std::string path = TempFile("korvid-output-test.png");
  std::vector<uint8_t> dib = SmallDib();
  std::string error;
  ASSERT_TRUE(WritePackedDib(dib.data(), uint32_t(dib.size()), path, &error)) << error;
  int w = 0, h = 0, channels = 0;
  // The last argument makes stb deliver three channels whatever the file holds, so the result is 3
  // * 2 * 3 = 18 bytes.
  uint8_t* rgb = stbi_load(path.c_str(), &w, &h, &channels, 3);
  ASSERT_NE(nullptr, rgb);
  EXPECT_EQ(3, w);
  EXPECT_EQ(2, h);
  std::vector<uint8_t> pixels(rgb, rgb + 18);
  stbi_image_free(rgb);
  DeleteFileA(path.c_str());
  // The block's second row comes first, and its first pixel, stored as 10, 20, 30, reads 30, 20,
  // 10.
  const std::vector<uint8_t> expected = {30, 20, 10,  60, 50,  40, 90,  80, 70,  //
                                         0,  0,  255, 0,  255, 0,  255, 0,  0};
  EXPECT_EQ(expected, pixels);
}

TEST(PictureOutput, BmpIsTheBlockBehindAFileHeader) {
  // The upper-case extension checks that the format is chosen without regard to case.
  std::string path = TempFile("korvid-output-test.BMP");
  std::vector<uint8_t> dib = SmallDib();
  std::string error;
  ASSERT_TRUE(WritePackedDib(dib.data(), uint32_t(dib.size()), path, &error)) << error;
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Closed first, because Windows does not delete a file that is still open without delete
  // sharing.
  in.close();
  DeleteFileA(path.c_str());
  ASSERT_EQ(14 + dib.size(), file.size());
  EXPECT_EQ('B', file[0]);
  EXPECT_EQ('M', file[1]);
  // The pixels start after the 14-byte file header and the 40-byte DIB header.
  EXPECT_EQ(54u, *reinterpret_cast<const uint32_t*>(&file[10]));
  EXPECT_TRUE(std::equal(dib.begin(), dib.end(), file.begin() + 14));
}

TEST(PictureOutput, RefusesWhatItCannotRead) {
  std::string error;
  std::vector<uint8_t> eightBit = SmallDib(8);
  EXPECT_FALSE(
      WritePackedDib(eightBit.data(), uint32_t(eightBit.size()), TempFile("k.png"), &error));
  std::vector<uint8_t> cut = SmallDib();
  // 63 of 64 bytes: what is cut is only padding of the last row, yet the block is refused as
  // incomplete.
  cut.resize(cut.size() - 1);
  EXPECT_FALSE(WritePackedDib(cut.data(), uint32_t(cut.size()), TempFile("k.png"), &error));
  // 20 bytes end inside the 40-byte header, so the picture's size cannot be taken from it.
  EXPECT_FALSE(WritePackedDib(cut.data(), 20, TempFile("k.bmp"), &error));
}

TEST(PictureOutput, JpegHoldsThePictureAtItsQuality) {
  // A flat grey picture survives JPEG coding within a level or two.
  std::vector<uint8_t> dib = SmallDib();
  // The fill runs over the row padding too, which does no harm as padding is not part of the
  // picture.
  std::fill(dib.begin() + 40, dib.end(), uint8_t(128));
  std::string path = TempFile("korvid-output-test.jpeg");
  std::string error;
  ASSERT_TRUE(WritePackedDib(dib.data(), uint32_t(dib.size()), path, &error, 95)) << error;
  int w = 0, h = 0, channels = 0;
  uint8_t* rgb = stbi_load(path.c_str(), &w, &h, &channels, 3);
  // Deleted before the assertions, so a failed load leaves no file behind.
  DeleteFileA(path.c_str());
  ASSERT_NE(nullptr, rgb);
  EXPECT_EQ(3, w);
  EXPECT_EQ(2, h);
  for (int i = 0; i < 18; ++i) EXPECT_NEAR(128, rgb[i], 2) << i;
  stbi_image_free(rgb);
}

TEST(PictureOutput, ANameOfNoKnownFormatWritesNothing) {
  std::vector<uint8_t> dib = SmallDib();
  std::string path = TempFile("korvid-output-test.tif");
  std::string error;
  EXPECT_FALSE(WritePackedDib(dib.data(), uint32_t(dib.size()), path, &error));
  EXPECT_NE(std::string::npos, error.find(".png, .bmp or .jpg")) << error;
  // The refusal comes before the output is created: not even an empty file may exist.
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.c_str()));
}
