/*
 * Checks how Dib objects pass to and from GDI bitmaps, palettes and packed global memory blocks. A
 * packed block is a 40-byte header, the colour table and the pixels without gaps, and the tests
 * compare sizes, bytes and addresses to prove that layout. Ownership is the other theme: wrapping
 * a block hands it to the Dib, and TakePackedDib hands it back only if it can go on unchanged.
 * Handles left to the test are held by the Unique wrappers or freed by hand.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <vector>

#include "imagelib/DibGdi.h"
#include "imagelib/PackedDib.h"
#include "util/UniqueGdiObject.h"
#include "util/UniqueHGlobal.h"

namespace {
// A 16-bit 5-6-5 DIB section of three pixels.
HBITMAP Section565(const uint16_t pixels[3]) {
  // BI_BITFIELDS with a 40-byte header expects the three masks directly behind it, so header and
  // masks are declared as one structure.
  struct {
    BITMAPINFOHEADER h;
    DWORD masks[3];
  } info = {};
  info.h.biSize = 40;
  info.h.biWidth = 3;
  info.h.biHeight = 1;
  info.h.biPlanes = 1;
  info.h.biBitCount = 16;
  info.h.biCompression = BI_BITFIELDS;
  info.masks[0] = 0xF800;
  info.masks[1] = 0x07E0;
  info.masks[2] = 0x001F;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP section = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS,
                                     &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  // Six bytes are the three pixels; the row itself is 8 bytes long, as rows are padded to a
  // multiple of four. The bits belong to the section, and the caller owns the returned handle.
  if (section) std::memcpy(bits, pixels, 6);
  return section;
}

uint16_t Word(const Dib& dib, int x) {
  return uint16_t(dib.row(0)[2 * x] | (dib.row(0)[2 * x + 1] << 8));
}
}  // namespace

TEST(DibSection, BitFields565BecomeRgb555) {
  // Full green is 63 in six bits and becomes 31 << 5 = 0x03E0, losing its lowest bit. Red moves
  // down one place, from 0xF800 to 0x7C00.
  const uint16_t in[3] = {0x07E0, 0xFFFF, 0xF800};
  UniqueGdiObject<HBITMAP> section(Section565(in));
  ASSERT_TRUE(section);
  auto dib = DibFromSection(section.get());
  ASSERT_TRUE(dib);
  EXPECT_EQ(uint32_t(BI_RGB), dib->header()->biCompression);
  const uint16_t expected[3] = {0x03E0, 0x7FFF, 0x7C00};
  for (int x = 0; x < 3; ++x) EXPECT_EQ(expected[x], Word(*dib, x)) << "pixel " << x;
}

TEST(DibSection, NullOrForeignHandleGivesNothing) {
  EXPECT_FALSE(DibFromSection(nullptr));
  HDC screen = GetDC(nullptr);
  // A bitmap made for the screen has no DIB section behind it, so a valid bitmap handle alone is
  // not enough.
  UniqueGdiObject<HBITMAP> ddb(CreateCompatibleBitmap(screen, 4, 4));
  ReleaseDC(nullptr, screen);
  EXPECT_FALSE(DibFromSection(ddb.get()));
}

TEST(DibSection, RoundTripKeepsPictureAndTable) {
  std::vector<DibColour> table(256);
  for (int i = 0; i < 256; ++i)
    table[i] = DibColour{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
  std::vector<uint8_t> pixels(8 * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 9);
  // The negative height makes the picture top-down. Five 8-bit pixels take 8 bytes a row, hence
  // the 8 × 3 bytes of input, and the comparison covers just the first five of each row.
  auto dib = Dib::Create(5, -3, 8, 256, table.data(), pixels.data());
  UniqueGdiObject<HBITMAP> section(MakeDibSection(*dib));
  ASSERT_TRUE(section);
  auto back = DibFromSection(section.get());
  ASSERT_TRUE(back);
  ASSERT_EQ(3u, back->height());
  // Wine reports top-down sections with a positive height; the picture must survive either way.
  auto pictureRow = [](const Dib& d, uint32_t r) {
    return d.header()->biHeight < 0 ? d.row(r) : d.row(d.height() - 1 - r);
  };
  for (uint32_t r = 0; r < 3; ++r)
    EXPECT_EQ(0, std::memcmp(pictureRow(*dib, r), pictureRow(*back, r), 5)) << "row " << r;
  EXPECT_EQ(0, std::memcmp(table.data(), back->colours(), 1024));
}

TEST(DibSection, ClrUsedAbove256DoesNotOverreadTheTable) {
  auto dib = Dib::Create(4, 4, 8, 256);
  std::memset(dib->pixels(), 3, dib->pixelBytes());
  // Set after creation, so the header claims 44 entries more than the 256 that were allocated.
  // MakeDibSection must limit the count before it copies the table.
  dib->header()->biClrUsed = 300;
  UniqueGdiObject<HBITMAP> section(MakeDibSection(*dib));
  EXPECT_TRUE(section);
}

TEST(Palette, OnlyForPaletteDepths) {
  EXPECT_EQ(nullptr, MakePalette(*Dib::Create(2, 2, 24), 1.0));
  UniqueGdiObject<HPALETTE> four(MakePalette(*Dib::Create(2, 2, 4, 16), 1.0));
  ASSERT_TRUE(four);
  // Without a buffer GetPaletteEntries returns the number of entries in the palette.
  EXPECT_EQ(16u, GetPaletteEntries(four.get(), 0, 0, nullptr));

  // The members are in blue, green, red order. With gamma 2.2 a level v becomes 255 × (v / 255)^(1
  // / 2.2): 128 gives 186.4 and 1 gives 20.5, and the expected 186 and 20 show that the fraction
  // is cut off. 255 stays as it is.
  std::vector<DibColour> table(2, DibColour{1, 128, 255, 0});
  UniqueGdiObject<HPALETTE> gamma(MakePalette(*Dib::Create(2, 2, 1, 2, table.data()), 2.2));
  PALETTEENTRY e[2];
  ASSERT_EQ(2u, GetPaletteEntries(gamma.get(), 0, 2, e));
  EXPECT_EQ(255, e[0].peRed);
  EXPECT_EQ(186, e[0].peGreen);
  EXPECT_EQ(20, e[0].peBlue);
}

TEST(PackedDib, GlobalBlockSizesAndZeroCopyWrap) {
  const struct {
    uint16_t bits;
    uint32_t clrUsed;
    size_t table;
  } cases[] = {{24, 0, 0}, {8, 0, 1024}, {8, 16, 64}, {8, 300, 1024}};
  for (const auto& c : cases) {
    auto dib = Dib::Create(5, -2, c.bits, c.bits <= 8 ? 256 : 0);
    std::memset(dib->pixels(), 0x5A, dib->pixelBytes());
    dib->header()->biClrUsed = c.clrUsed;
    HGLOBAL block = ToPackedDib(*dib);
    ASSERT_TRUE(block);
    EXPECT_EQ(40 + c.table + dib->pixelBytes(), GlobalSize(block)) << c.bits << "/" << c.clrUsed;
    auto wrapped = DibFromPackedDib(block);  // takes the block over
    ASSERT_TRUE(wrapped);
    EXPECT_EQ(-2, wrapped->header()->biHeight);
    EXPECT_EQ(c.clrUsed, wrapped->header()->biClrUsed);
    // The pixels start right behind the header and table of the same block, so they were not
    // copied elsewhere. The header keeps its count of 300 even though the table holds 256.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(wrapped->header()) + 40 + c.table, wrapped->pixels());
    EXPECT_EQ(0x5A, wrapped->row(1)[4]);
  }
  // Five 24-bit pixels are 15 bytes, padded to 16, so two rows and the header make 32 + 40 = 72.
  // The lambda lets the block be freed once its size has been read.
  EXPECT_EQ(72u, [] {
    UniqueHGlobal b(ToPackedDib(*Dib::Create(5, 2, 24)));
    return GlobalSize(b.get());
  }());
}

// A Dib made in a packed block has the bytes ToPackedDib writes for the same
// Dib made on the heap, and a 24-bit one is handed on without a copy.
TEST(PackedDib, CreatedInPlaceIsThePackedForm) {
  const struct {
    int32_t width, height;
    uint16_t bits;
    uint32_t colours;
  } cases[] = {{5, 2, 24, 0}, {5, -3, 24, 0}, {7, 2, 8, 256}, {3, 1, 4, 16}};
  for (const auto& c : cases) {
    auto heap = Dib::Create(c.width, c.height, c.bits, c.colours);
    auto packed = CreatePackedDib(c.width, c.height, c.bits, c.colours);
    ASSERT_TRUE(heap && packed) << c.bits << " bits";
    for (uint32_t i = 0; i < c.colours; ++i)
      heap->colours()[i] = packed->colours()[i] = DibColour{uint8_t(i), 1, 2, 0};
    // The loop covers the padding bytes too, since the whole blocks are compared below.
    for (size_t i = 0; i < heap->pixelBytes(); ++i)
      heap->pixels()[i] = packed->pixels()[i] = uint8_t(i * 7);
    UniqueHGlobal expected(ToPackedDib(*heap));
    HGLOBAL taken = TakePackedDib(*packed);
    // Either the block given up by packed or, for the palette depths, a fresh copy. In both cases
    // actual is the sole owner, so nothing is freed twice.
    UniqueHGlobal actual(taken ? taken : ToPackedDib(*packed));
    EXPECT_EQ(c.bits == 24, taken != nullptr) << c.bits << " bits";
    ASSERT_EQ(GlobalSize(expected.get()), GlobalSize(actual.get())) << c.bits << " bits";
    // Declared after the two owners and so destroyed before them: the blocks are unlocked before
    // they are freed.
    HGlobalLock e(expected.get()), a(actual.get());
    EXPECT_EQ(0, std::memcmp(e.get<uint8_t>(), a.get<uint8_t>(), GlobalSize(expected.get())))
        << c.bits << " bits";
  }
  EXPECT_EQ(nullptr,
            CreatePackedDib(5, 2, 24, 16));  // no room for a table the bits do not call for
}

// A decoder's block goes on to the host whole only when it is already the
// packed form; anything else stays wrapped, to be copied.
TEST(PackedDib, TakeHandsOverOnlyTheExactPackedForm) {
  const size_t pixels = 2 * 16;  // 5 × 2, 24 bits
  // The whole block is filled with 0x33 before the header goes over the first 40 bytes, so the
  // pixels and any extra bytes can be recognised later. GlobalLock gives the address for fixed and
  // movable blocks alike.
  auto make = [&](UINT flags, size_t extra, uint32_t clrUsed) {
    HGLOBAL block = GlobalAlloc(flags, 40 + pixels + extra);
    uint8_t* p = static_cast<uint8_t*>(GlobalLock(block));
    std::memset(p, 0x33, 40 + pixels + extra);
    BITMAPINFOHEADER h = {};
    h.biSize = 40;
    h.biWidth = 5;
    h.biHeight = 2;
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biClrUsed = clrUsed;
    std::memcpy(p, &h, 40);
    GlobalUnlock(block);
    return block;
  };
  const struct {
    UINT flags;
    size_t extra;
    uint32_t clrUsed;
    bool taken;
    const char* what;
  } cases[] = {
      {GMEM_FIXED, 0, 0, true, "fixed, exact"},
      {GMEM_MOVEABLE, 0, 0, false, "movable"},
      {GMEM_FIXED, 4, 0, false, "bytes after the pixels"},
      {GMEM_FIXED, 4, 1, false, "a colour table"},
  };
  // The last two cases have the same size and differ in the header: with a count of 1 the four
  // extra bytes are a colour table before the pixels, with 0 they trail behind them. Neither is
  // the exact form of a 24-bit picture.
  for (const auto& c : cases) {
    HGLOBAL block = make(c.flags, c.extra, c.clrUsed);
    auto dib = DibFromPackedDib(block);
    ASSERT_TRUE(dib) << c.what;
    HGLOBAL taken = TakePackedDib(*dib);
    EXPECT_EQ(c.taken ? block : nullptr, taken) << c.what;
    // After a successful take the Dib is empty and the test must free the block itself. After a
    // refusal the Dib still owns the block and releases it at the end of the pass.
    EXPECT_EQ(c.taken, dib->empty()) << c.what;
    if (taken) {
      EXPECT_EQ(40 + pixels, GlobalSize(taken));
      EXPECT_EQ(0x33, static_cast<uint8_t*>(GlobalLock(taken))[40]);
      GlobalUnlock(taken);
      GlobalFree(taken);
    } else {
      EXPECT_EQ(0x33, dib->row(1)[0]) << c.what;  // still readable, still owned by the Dib
    }
  }
  auto owned = Dib::Create(5, 2, 24);
  // A Dib on the heap has no global block to give away, so it is refused and keeps its picture.
  EXPECT_EQ(nullptr, TakePackedDib(*owned));
  EXPECT_FALSE(owned->empty());
}
