// Legal BMP and PNG forms that stb_image 2.27 decoded from memory it never
// wrote (a colour table shorter than the depth allows, the 12-byte header's
// table, which stb counts four entries short) or read through a null
// pointer (an empty PNG data chunk): their pixels are the file's own, and
// black for an index the table lacks.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "stdplugin/StdDecoder.h"

namespace {

using Rgb = std::array<uint8_t, 3>;
constexpr Rgb kBlack = {0, 0, 0};

void Put(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// One row of pixels; the table's entries are R, G, B here, B, G, R in the file.
std::vector<uint8_t> Bmp(uint32_t header, uint16_t depth, const std::vector<Rgb>& table,
                         uint32_t width, std::vector<uint8_t> row) {
  const uint32_t entry = header == 12 ? 3 : 4;
  row.resize((row.size() + 3) & ~size_t(3), 0);
  const uint32_t offset = 14 + header + entry * uint32_t(table.size());
  std::vector<uint8_t> out = {'B', 'M'};
  Put(out, offset + uint32_t(row.size()), 4);
  Put(out, 0, 4);
  Put(out, offset, 4);
  Put(out, header, 4);
  Put(out, width, header == 12 ? 2 : 4);
  Put(out, 1, header == 12 ? 2 : 4);  // height
  Put(out, 1, 2);                     // planes
  Put(out, depth, 2);
  if (header == 40) {
    for (uint32_t field : {0u, uint32_t(row.size()), 2835u, 2835u, uint32_t(table.size()), 0u})
      Put(out, field, 4);
  }
  for (const Rgb& c : table) {
    out.insert(out.end(), {c[2], c[1], c[0]});
    if (entry == 4) out.push_back(0);
  }
  out.insert(out.end(), row.begin(), row.end());
  return out;
}

std::vector<Rgb> Ramp() {
  std::vector<Rgb> table;
  for (int i = 0; i < 256; ++i) table.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
  return table;
}

// 2 x 1, RGB 200 30 10 and 20 220 40, between two empty IDAT chunks.
const std::vector<uint8_t> kPngWithEmptyData = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x7b, 0x40, 0xe8,
    0xdd, 0x00, 0x00, 0x00, 0x00, 0x49, 0x44, 0x41, 0x54, 0x35, 0xaf, 0x06, 0x1e, 0x00, 0x00, 0x00,
    0x0f, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x38, 0x21, 0xc7, 0x25, 0x72, 0x47, 0x03, 0x00,
    0x07, 0x91, 0x02, 0x09, 0x4f, 0xa5, 0x8a, 0x85, 0x00, 0x00, 0x00, 0x00, 0x49, 0x44, 0x41, 0x54,
    0x35, 0xaf, 0x06, 0x1e, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

const Rgb kRed = {200, 30, 10}, kGreen = {20, 220, 40}, kBlue = {5, 6, 250};

const struct {
  const char* name;
  std::vector<uint8_t> file;
  std::vector<Rgb> pixels;
} kCases[] = {
    {"1-bit, one entry", Bmp(40, 1, {kRed}, 4, {0x50}), {kRed, kBlack, kRed, kBlack}},
    {"4-bit, three entries",
     Bmp(40, 4, {kRed, kGreen, kBlue}, 4, {0x25, 0x01}),
     {kBlue, kBlack, kRed, kGreen}},
    {"8-bit, full table", Bmp(40, 8, Ramp(), 3, {255, 0, 7}), {Ramp()[255], Ramp()[0], Ramp()[7]}},
    {"12-byte header, 1-bit", Bmp(12, 1, {kRed, kGreen}, 4, {0x40}), {kRed, kGreen, kRed, kRed}},
    {"12-byte header, 4-bit, three entries",
     Bmp(12, 4, {kRed, kGreen, kBlue}, 3, {0x29, 0x10}),
     {kBlue, kBlack, kGreen}},
    {"12-byte header, 8-bit",
     Bmp(12, 8, Ramp(), 3, {255, 252, 1}),
     {Ramp()[255], Ramp()[252], Ramp()[1]}},
    {"PNG with empty data chunks", kPngWithEmptyData, {kRed, kGreen}},
};

}  // namespace

TEST(StdDecoderTable, PixelsComeFromTheFileOrAreBlack) {
  for (const auto& c : kCases) {
    const std::vector<uint8_t> dib =
        DecodeStdPicture(c.file.data(), c.file.size(), StdKernels::Portable);
    ASSERT_EQ(40 + ((c.pixels.size() * 3 + 3) & ~size_t(3)), dib.size()) << c.name;
    for (size_t x = 0; x < c.pixels.size(); ++x) {
      const Rgb got = {dib[40 + 3 * x + 2], dib[40 + 3 * x + 1], dib[40 + 3 * x]};
      EXPECT_EQ(c.pixels[x], got) << c.name << ", pixel " << x;
    }
  }
}
