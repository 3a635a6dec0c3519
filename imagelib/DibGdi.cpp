/*
 * Copies pictures between GDI and Dib objects. Coming in, a DIB section's header, colour table and
 * pixels go into buffers that Dib::Adopt takes over, 16-bit masked pixels being converted on the
 * way. Going out, a local header and table describe the new section before its pixels are filled;
 * palettes come from a working copy of the table.
 */
#include "imagelib/DibGdi.h"

#include <cstring>
#include <new>
#include <vector>

#include "imagelib/GammaTable.h"
#include "util/DeviceContext.h"
#include "util/UniqueGdiObject.h"

static_assert(sizeof(DibHeader) == sizeof(BITMAPINFOHEADER), "DibHeader is BITMAPINFOHEADER");
static_assert(sizeof(DibColour) == sizeof(RGBQUAD), "DibColour is RGBQUAD");

namespace {
// Gives 5 for 0x07E0, and 32 for an empty mask, which is no valid shift; DibFromSection turns
// empty masks away first.
int LowestBit(DWORD mask) {
  int shift = 0;
  while (shift < 32 && !(mask & (1u << shift))) ++shift;
  return shift;
}

// mask & (mask - 1) clears the lowest set bit, so the loop runs once per set bit: 6 times for
// 0x07E0.
int BitCount(DWORD mask) {
  int n = 0;
  for (; mask; mask &= mask - 1) ++n;
  return n;
}

// One channel of a bit-field pixel reduced to 5 bits.
uint32_t Channel5(uint32_t p, int shift, int count) {
  // For 5-6-5 green (shift 5, count 6) a full 63 becomes 252 and then 31. The left shift pushes
  // bits of the neighbouring channel above bit 7, where the next mask drops them.
  uint32_t v = ((p >> shift) & 0xFF) << (8 - count);
  return (v & 0xFF) >> 3;
}
}  // namespace

std::unique_ptr<Dib> DibFromSection(HBITMAP section) {
  if (!section) return nullptr;
  DIBSECTION ds;
  // GetObjectA fills a whole DIBSECTION only for a DIB section; a plain bitmap gives a smaller
  // count and is refused here.
  if (GetObjectA(section, sizeof(ds), &ds) != int(sizeof(ds))) return nullptr;
  const BITMAPINFOHEADER& bih = ds.dsBmih;
  const bool bitFields = bih.biCompression == BI_BITFIELDS;
  const size_t table = bih.biBitCount == 1   ? 8
                       : bih.biBitCount == 4 ? 64
                       : bih.biBitCount == 8 ? 1024
                                             : 0;
  const size_t masks = bitFields ? 12 : 0;
  const size_t headerBytes = 40 + masks + table + 4;
  std::unique_ptr<uint8_t[]> header(new (std::nothrow) uint8_t[headerBytes]());
  if (!header) return nullptr;
  std::memcpy(header.get(), &bih, 40);
  reinterpret_cast<BITMAPINFOHEADER*>(header.get())->biSize = 40;
  if (table) {
    // GetDIBColorTable reads the bitmap selected into the DC. This block ends before GetDIBits,
    // which must not be given a bitmap that is still selected.
    ScreenDc screen;
    MemoryDc memory(screen.get());
    Selection selected(memory.get(), section);
    GetDIBColorTable(memory.get(), 0, UINT(table / 4),
                     reinterpret_cast<RGBQUAD*>(header.get() + 40));
  }
  if (bitFields) std::memcpy(header.get() + 40, ds.dsBitfields, 12);

  const uint32_t width = DibAbs(bih.biWidth), height = DibAbs(bih.biHeight);
  const uint32_t stride = DibStride(bih.biBitCount, width);
  const uint64_t pixelBytes = uint64_t(stride) * height;
  // A zero stride with a nonzero width is how DibStride reports a row too long for 32 bits.
  if ((stride == 0 && width) || pixelBytes > 0x7FFFFFFF || !ds.dsBm.bmBits) return nullptr;
  std::unique_ptr<uint8_t[]> pixels(new (std::nothrow)
                                        uint8_t[pixelBytes ? size_t(pixelBytes) : 1]);
  if (!pixels) return nullptr;
  // GDI copies the rows in the order the header it is given says. Some GDIs
  // report a top-down section with a positive height, so copying the bits
  // straight would turn such a picture upside down.
  std::vector<uint8_t> raw;
  if (bitFields) raw.resize(size_t(pixelBytes) ? size_t(pixelBytes) : 1);
  uint8_t* copy = bitFields ? raw.data() : pixels.get();
  // GetDIBits may write a colour table after the header, so it gets a scratch block with room for
  // 256 entries.
  std::vector<uint8_t> request(40 + 1024, 0);
  std::memcpy(request.data(), header.get(), 40 + masks);
  {
    ScreenDc screen;
    if (GetDIBits(screen.get(), section, 0, height, copy,
                  reinterpret_cast<BITMAPINFO*>(request.data()), DIB_RGB_COLORS) != int(height))
      std::memcpy(copy, ds.dsBm.bmBits, size_t(pixelBytes));
  }
  const uint8_t* bits = copy;
  if (!bitFields) {
    // already in place
  } else if (bih.biBitCount == 16) {
    const DWORD* m = ds.dsBitfields;
    if (!m[0] || !m[1] || !m[2]) return nullptr;
    const int shift[3] = {LowestBit(m[0]), LowestBit(m[1]), LowestBit(m[2])};
    const int count[3] = {BitCount(m[0]), BitCount(m[1]), BitCount(m[2])};
    for (uint32_t y = 0; y < height; ++y) {
      const uint8_t* in = bits + size_t(y) * stride;
      uint8_t* out = pixels.get() + size_t(y) * stride;
      for (uint32_t x = 0; x < width; ++x) {
        const uint32_t p = in[2 * x] | (in[2 * x + 1] << 8);
        // Red goes to bits 10-14, green to 5-9 and blue to 0-4: pure 5-6-5 green, 0x07E0, becomes
        // 0x03E0.
        const uint32_t q = (Channel5(p, shift[0], count[0]) << 10) |
                           (Channel5(p, shift[1], count[1]) << 5) | Channel5(p, shift[2], count[2]);
        out[2 * x] = uint8_t(q);
        out[2 * x + 1] = uint8_t(q >> 8);
      }
    }
  } else {
    // Other bit-field depths (32 bits) are taken as blue, green, red and a spare byte.
    std::memcpy(pixels.get(), bits, size_t(pixelBytes));
  }
  // The pixels no longer follow the masks; 5-5-5 is the 16-bit layout BI_RGB stands for.
  reinterpret_cast<BITMAPINFOHEADER*>(header.get())->biCompression = BI_RGB;
  return Dib::Adopt(std::move(header), headerBytes, std::move(pixels), size_t(pixelBytes));
}

HBITMAP MakeDibSection(const Dib& dib) {
  if (dib.empty()) return nullptr;
  // A private copy of header and table: biClrUsed above 256 must not make GDI read past the table.
  std::vector<uint8_t> info(40 + 256 * 4, 0);
  std::memcpy(info.data(), dib.header(), 40);
  BITMAPINFOHEADER* h = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
  h->biSize = 40;
  if (h->biClrUsed > 256) h->biClrUsed = 256;
  if (dib.bitCount() <= 8)
    std::memcpy(info.data() + 40, dib.colours(), 4 * size_t(dib.tableEntries()));
  void* bits = nullptr;
  HBITMAP section;
  {
    ScreenDc screen;
    section = CreateDIBSection(screen.get(), reinterpret_cast<BITMAPINFO*>(info.data()),
                               DIB_RGB_COLORS, &bits, nullptr, 0);
  }
  // The copied header keeps the sign of biHeight, so both sides order their rows alike and one
  // straight copy does.
  if (section && bits) std::memcpy(bits, dib.pixels(), dib.pixelBytes());
  return section;
}

HPALETTE MakePalette(const Dib& dib, double gamma) {
  if (!dib.empty() && dib.bitCount() > 8) return nullptr;
  const uint32_t n = dib.colourCount();
  DibColour work[256] = {};
  if (!dib.empty()) std::memcpy(work, dib.colours(), 4 * size_t(dib.tableEntries()));
  if (gamma != 1.0) {
    GammaTable table;
    table.SetGamma(gamma);
    table.ApplyColours(work, n);
  }
  std::vector<uint8_t> block(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY), 0);
  LOGPALETTE* pal = reinterpret_cast<LOGPALETTE*>(block.data());
  pal->palVersion = 0x300;
  pal->palNumEntries = WORD(n);
  // DibColour stores blue first and PALETTEENTRY red first, so the fields are copied one by one.
  for (uint32_t i = 0; i < n; ++i)
    pal->palPalEntry[i] = PALETTEENTRY{work[i].red, work[i].green, work[i].blue, 0};
  return CreatePalette(pal);
}
