// The embedded JPEG view: decoded and scaled, and damaged JPEG segments
// refused before the decoder sees them.
#include <gtest/gtest.h>

#include <functional>

#include "develop/pssdk/JpegView.h"
#include "develop/pssdk/ciff/CrwProperties.h"
#include "develop/pssdk/psCException.h"
#include "tests/develop/pssdk/PssdkFixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes EmbeddedJpeg() {
  CrwSpec spec = SmallSpec();
  spec.withRaw = false;
  static Bytes file;
  file = GenerateCrw(spec);
  CrwProperties p = ReadCrwProperties(ByteView(file.data(), file.size()));
  return Bytes(p.jpeg.data(), p.jpeg.data() + p.jpeg.size());
}

// Offset of the first segment with that marker.
size_t SegmentAt(const Bytes& jpeg, uint8_t marker) {
  // The walk starts behind the two bytes of the start-of-image marker and goes on only while a
  // marker and its length can be read. It holds up to the first scan, whose entropy-coded data
  // carries no length to step over.
  for (size_t at = 2; at + 4 <= jpeg.size();) {
    if (jpeg[at + 1] == marker) return at;
    // The big-endian length counts its own two bytes but not the marker: 00 43 is 67, so the next
    // segment lies 69 bytes on.
    at += 2 + (size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
  }
  // No segment can start at 0, so 0 stands for "not found".
  return 0;
}

TEST(JpegView, DecodesAtTheAskedSize) {
  Bytes jpeg = EmbeddedJpeg();
  const struct { uint32_t w, h; } sizes[] = {{96, 64}, {24, 16}, {200, 10}, {1, 1}};
  for (const auto& s : sizes) {
    RgbImage image = DecodeJpegView(ByteView(jpeg.data(), jpeg.size()), s.w, s.h);
    EXPECT_EQ(image.width, s.w);
    EXPECT_EQ(image.height, s.h);
    EXPECT_EQ(image.rgb.size(), size_t(s.w) * s.h * 3);
  }
}

TEST(JpegView, DamagedSegmentsAreRefused) {
  const Bytes good = EmbeddedJpeg();
  const size_t dht = SegmentAt(good, 0xC4);
  const size_t sos = SegmentAt(good, 0xDA);
  ASSERT_TRUE(dht && sos);
  const struct {
    const char* name;
    std::function<Bytes()> make;
  } cases[] = {
      {"empty", [] { return Bytes(); }},
      {"not a JPEG",
       [] {
         return Bytes{'I', 'I', 0x2A, 0};
       }},
      {"cut before the scan", [&] { return Bytes(good.begin(), good.begin() + sos); }},
      {"segment longer than the data",
       [&] {
         // Keeps the marker, the length and six bytes of the table, so the declared length runs
         // past the end.
         Bytes b(good.begin(), good.begin() + dht + 10);
         return b;
       }},
      {"Huffman table of 300 codes",
       [&] {
         Bytes b = good;
         // Behind marker, length and table byte come sixteen counts; these two alone claim 300
         // codes, where a Huffman table holds at most 256.
         b[dht + 5] = 150;  // the first two code-length counts
         b[dht + 6] = 150;
         return b;
       }},
      {"end of image before the scan",
       [] {
         return Bytes{0xFF, 0xD8, 0xFF, 0xD9};
       }},
      {"overlong table after the scan",
       [&] {
         // As a progressive picture brings its tables between scans.
         Bytes b(good.begin(), good.end() - 2);
         // The length 0x13 is 19: two length bytes, one table byte and sixteen counts, with no
         // room for the 300 symbols claimed.
         Bytes dht = {0xFF, 0xC4, 0x00, 0x13, 0x00, 150, 150};
         dht.resize(4 + 0x13, 0);
         b.insert(b.end(), dht.begin(), dht.end());
         b.push_back(0xFF);
         b.push_back(0xD9);
         return b;
       }},
  };
  for (const auto& c : cases) {
    Bytes jpeg = c.make();
    try {
      DecodeJpegView(ByteView(jpeg.data(), jpeg.size()), 32, 32);
      // Reached only when the decoder returned; an exception of another type passes the catch and
      // fails the test as well.
      ADD_FAILURE() << c.name << ": decoded";
    } catch (const psCException& e) {
      EXPECT_EQ(e.Code(), kPsNoView) << c.name;
    }
  }
}

}  // namespace
