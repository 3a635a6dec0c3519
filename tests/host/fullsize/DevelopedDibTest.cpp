// The packed DIB the development road hands the host.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "core/DevelopedDib.h"

namespace {

// Takes the SDK's place and notes how it was called. Set width before any development of 3 bytes
// or more, because Develop divides by it.
struct FakeDeveloper {
  int32_t result = 0;
  int calls = 0;
  uint32_t sizeAsked = 0;
  // Pixel (x, y) = (x, y, x + y) unless overridden by redAtTopLeft.
  bool redAtTopLeft = false;
  uint32_t width = 0;
};

// Fills the buffer with top-down R, G, B pixels and then returns the preset result, whatever was
// written.
int32_t Develop(FakeDeveloper& d, uint8_t* out, uint32_t size) {
  ++d.calls;
  d.sizeAsked = size;
  // Rows are written as they are developed, so even a failed or cancelled
  // development leaves some behind.
  for (uint32_t i = 0; i < size / 3; ++i) {
    // With width 5, pixel 7 is x = 2, y = 1 and is stored as 2, 1, 3.
    uint32_t x = i % d.width, y = i / d.width;
    out[3 * i] = uint8_t(x);
    out[3 * i + 1] = uint8_t(y);
    out[3 * i + 2] = uint8_t(x + y);
  }
  if (d.redAtTopLeft && size >= 3) out[0] = 255, out[1] = 0, out[2] = 0;
  return d.result;
}

// As the development road does it, with the fake in the SDK's place.
int32_t DevelopToDib(uint32_t width, uint32_t height, FakeDeveloper& d, IdpDecodeResult* result) {
  DevelopedDib dib(width, height, result);
  // Without a block the developer is not called at all; the allocation test checks this through
  // its call count.
  if (!dib.Ready()) return -1;
  return dib.HandOver(Develop(d, dib.Pixels(), dib.RgbBytes()));
}

// Owns the handed-over block: locks it for reading, then unlocks and frees it. A null handle gives
// null bytes and nothing to free.
struct Block {
  explicit Block(HGLOBAL h)
      : handle(h), bytes(h ? static_cast<uint8_t*>(GlobalLock(h)) : nullptr) {}
  ~Block() {
    if (handle) GlobalUnlock(handle), GlobalFree(handle);
  }
  HGLOBAL handle;
  uint8_t* bytes;
};

}  // namespace

TEST(DevelopedDib, BlockSizeHeaderAndPixels) {
  struct Case {
    // The stride is three bytes per pixel rounded up to a multiple of 4: width 1 gives 3, so 4;
    // width 5 gives 15, so 16; width 4 gives exactly 12.
    uint32_t width, height, stride;
  } cases[] = {{1, 3, 4}, {2, 2, 8}, {4, 1, 12}, {5, 4, 16}, {600, 400, 1800}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    FakeDeveloper d;
    d.width = c.width;
    IdpDecodeResult result = {};
    // A leftover value in the result, to show that the hand-over clears the metafile field.
    result.metafile = reinterpret_cast<HENHMETAFILE>(0x1234);
    ASSERT_EQ(0, DevelopToDib(c.width, c.height, d, &result));
    Block block(result.bitmap);
    ASSERT_NE(nullptr, block.bytes);
    EXPECT_EQ(nullptr, result.metafile);
    EXPECT_EQ(c.width * c.height * 3, d.sizeAsked);
    // The block has no slack: 5 x 4 takes 40 + 4 * 16 = 104 bytes.
    EXPECT_EQ(40 + c.height * c.stride, GlobalSize(block.handle));
    EXPECT_EQ(0u, GlobalFlags(block.handle) & ~GMEM_LOCKCOUNT) << "fixed, not discardable";

    const BITMAPINFOHEADER& h = *reinterpret_cast<const BITMAPINFOHEADER*>(block.bytes);
    EXPECT_EQ(40u, h.biSize);
    EXPECT_EQ(LONG(c.width), h.biWidth);
    EXPECT_EQ(LONG(c.height), h.biHeight);
    EXPECT_EQ(1, h.biPlanes);
    EXPECT_EQ(24, h.biBitCount);
    EXPECT_EQ(DWORD(BI_RGB), h.biCompression);
    EXPECT_EQ(0u, h.biSizeImage);
    EXPECT_EQ(0u, h.biClrUsed);

    // Row r of the block is picture row height - 1 - r, pixels B, G, R.
    int wrong = 0;
    // Mismatches are counted, so a wrong layout gives one failure per size instead of one per
    // pixel.
    for (uint32_t r = 0; r < c.height; ++r) {
      const uint8_t* row = block.bytes + 40 + r * c.stride;
      uint32_t y = c.height - 1 - r;
      for (uint32_t x = 0; x < c.width; ++x)
        wrong += row[3 * x] != uint8_t(x + y) || row[3 * x + 1] != uint8_t(y) ||
                 row[3 * x + 2] != uint8_t(x);
      // The padding must be zero as well; at width 5 that is byte 15 of each row.
      for (uint32_t p = 3 * c.width; p < c.stride; ++p) wrong += row[p] != 0;
    }
    EXPECT_EQ(0, wrong);
  }
}

TEST(DevelopedDib, PureRedTopLeftIsStoredZeroZeroFFInTheLastRow) {
  FakeDeveloper d;
  d.width = 3;
  d.redAtTopLeft = true;
  IdpDecodeResult result = {};
  ASSERT_EQ(0, DevelopToDib(3, 2, d, &result));
  Block block(result.bitmap);
  // Three pixels take 9 bytes, padded to 12. The picture's top row is stored last, so it is row 1
  // of 2, at 40 + 12.
  const uint8_t* lastRow = block.bytes + 40 + 1 * 12;
  EXPECT_EQ(0, lastRow[0]);
  EXPECT_EQ(0, lastRow[1]);
  EXPECT_EQ(255, lastRow[2]);
}

// The host gets a block whatever the result code. The fake has written pixels before it reports
// the failure, so the zeros expected below show that the hand-over blanks them.
TEST(DevelopedDib, BlockIsHandedOverAfterCancelAndFailure) {
  for (int32_t code : {-11, -1}) {
    FakeDeveloper d;
    d.width = 8;
    d.result = code;
    IdpDecodeResult result = {};
    EXPECT_EQ(code, DevelopToDib(8, 8, d, &result));
    Block block(result.bitmap);
    ASSERT_NE(nullptr, block.bytes) << "code " << code;
    // Eight pixels take 24 bytes, already a multiple of 4, so the size is 40 + 192 without
    // padding.
    EXPECT_EQ(40u + 8 * 24, GlobalSize(block.handle));
    EXPECT_EQ(8, reinterpret_cast<const BITMAPINFOHEADER*>(block.bytes)->biWidth);
    EXPECT_EQ(std::vector<uint8_t>(8 * 24, 0),
              std::vector<uint8_t>(block.bytes + 40, block.bytes + 40 + 8 * 24))
        << "code " << code << ": no stale bytes handed over";
  }
}

TEST(DevelopedDib, HeightZeroWritesTheHeaderOnly) {
  FakeDeveloper d;
  d.width = 5;
  d.result = -1;
  IdpDecodeResult result = {};
  EXPECT_EQ(-1, DevelopToDib(5, 0, d, &result));
  Block block(result.bitmap);
  ASSERT_NE(nullptr, block.bytes);
  EXPECT_EQ(40u, GlobalSize(block.handle));
}

// A damaged file can stage with a size of 0; the SDK then "develops" nothing
// successfully, and the host must not be told it has a picture.
TEST(DevelopedDib, NoPixelsIsAFailureEvenWhenTheDevelopmentSucceeds) {
  const uint32_t sizes[][2] = {{5, 0}, {0, 7}, {0, 0}};
  for (const auto& size : sizes) {
    FakeDeveloper d;
    d.width = size[0];
    IdpDecodeResult result = {};
    // The developer's result is 0 here, so the -1 comes from the DIB having no pixels.
    EXPECT_EQ(-1, DevelopToDib(size[0], size[1], d, &result)) << size[0] << "x" << size[1];
    Block block(result.bitmap);
    ASSERT_NE(nullptr, block.bytes);
    EXPECT_EQ(40u, GlobalSize(block.handle));
  }
}

TEST(DevelopedDib, SizeThatCannotBeAllocatedGivesNoBlock) {
  // At three bytes per pixel, 65535 x 65535 and 0xFFFFFFFF x 1 exceed 32 bits, 40000 x 20000
  // (2,400,000,000) exceeds a signed 32-bit count, and 20000 x 20000 (1,200,000,000) fits one but
  // must be refused too.
  struct Case {
    uint32_t width, height;
  } cases[] = {{65535, 65535}, {40000, 20000}, {0xFFFFFFFFu, 1}, {20000, 20000}};
  for (const Case& c : cases) {
    FakeDeveloper d;
    d.width = 1;
    IdpDecodeResult result = {};
    EXPECT_EQ(-1, DevelopToDib(c.width, c.height, d, &result)) << c.width << "x" << c.height;
    EXPECT_EQ(nullptr, result.bitmap);
    EXPECT_EQ(0, d.calls);
  }
}
