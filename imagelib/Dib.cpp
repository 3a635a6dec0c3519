/*
 * Builds, wraps and serialises bitmaps made of a header with colour table and a block of pixel
 * rows. Create allocates both blocks and passes them to Adopt, which takes ownership, while
 * WrapPacked points into bytes kept alive by storage_. Both routes compare the pixel size the
 * header claims with the bytes at hand, so rows below height() stay inside the block as long as
 * the header's size fields and bit count are left alone.
 */
#include "imagelib/Dib.h"

#include <cstring>
#include <new>

#include "imagelib/GammaTable.h"
#include "imagelib/PackedDibLayout.h"

namespace {
constexpr size_t kMaxPixelBytes = 0x7FFFFFFF;

// Pixel bytes of a header, or SIZE_MAX when they would not fit.
size_t PixelBytesOf(const DibHeader& h) {
  uint32_t stride = DibStride(h.biBitCount, DibAbs(h.biWidth));
  // A zero stride for a nonzero width counts as a size that does not fit; the 64-bit product below
  // cannot wrap.
  if (stride == 0 && DibAbs(h.biWidth) != 0) return SIZE_MAX;
  uint64_t bytes = uint64_t(stride) * DibAbs(h.biHeight);
  return bytes > kMaxPixelBytes ? SIZE_MAX : size_t(bytes);
}
}  // namespace

std::unique_ptr<Dib> Dib::Create(int32_t width, int32_t height, uint16_t bits, uint32_t colourCount,
                                 const DibColour* colours, const uint8_t* pixels) {
  if (colourCount > 256) return nullptr;
  const DibHeader h = NewDibHeader(width, height, bits);
  size_t pixelBytes = PixelBytesOf(h);
  if (pixelBytes == SIZE_MAX) return nullptr;
  size_t headerBytes = 40 + 4 * size_t(colourCount);
  // The trailing () clears this block, so colours that are not passed in read as zero.
  std::unique_ptr<uint8_t[]> header(new (std::nothrow) uint8_t[headerBytes]());
  std::unique_ptr<uint8_t[]> pixelBlock(new (std::nothrow) uint8_t[pixelBytes ? pixelBytes : 1]);
  if (!header || !pixelBlock) return nullptr;
  std::memcpy(header.get(), &h, 40);
  if (colours && colourCount) std::memcpy(header.get() + 40, colours, 4 * size_t(colourCount));
  if (pixels && pixelBytes) std::memcpy(pixelBlock.get(), pixels, pixelBytes);
  return Adopt(std::move(header), headerBytes, std::move(pixelBlock), pixelBytes);
}

std::unique_ptr<Dib> Dib::Adopt(std::unique_ptr<uint8_t[]> header, size_t headerBytes,
                                std::unique_ptr<uint8_t[]> pixels, size_t pixelBytes) {
  if (!header || headerBytes < 40 || !pixels) return nullptr;
  std::unique_ptr<Dib> dib(new (std::nothrow) Dib());
  if (!dib) return nullptr;
  dib->header_ = reinterpret_cast<DibHeader*>(header.get());
  // The SIZE_MAX of an oversized header fails this test too; both blocks are then freed with the
  // parameters.
  if (PixelBytesOf(*dib->header_) > pixelBytes) return nullptr;
  dib->pixels_ = pixels.get();
  dib->headerBytes_ = headerBytes;
  dib->headerBlock_ = std::move(header);
  dib->pixelBlock_ = std::move(pixels);
  return dib;
}

// Takes storage by value, so the storage handed in is released even when the result is null.
std::unique_ptr<Dib> Dib::WrapPacked(std::unique_ptr<DibStorage> storage, uint8_t* bytes,
                                     size_t size) {
  if (!bytes || size < 40) return nullptr;
  const DibHeader* h = reinterpret_cast<const DibHeader*>(bytes);
  if (h->biSize < 40 || h->biSize > size) return nullptr;
  // No pixels is no picture; a zero-wide block could also claim 2^31 empty rows.
  if (h->biWidth == 0 || h->biHeight == 0) return nullptr;
  size_t offset = size_t(h->biSize) + 4 * size_t(DibColourCount(*h));
  size_t pixelBytes = PixelBytesOf(*h);
  // Testing offset first keeps size - offset from wrapping. With a 40-byte header and 256 colours
  // the pixels start at 1064.
  if (pixelBytes == SIZE_MAX || offset > size || pixelBytes > size - offset) return nullptr;
  std::unique_ptr<Dib> dib(new (std::nothrow) Dib());
  if (!dib) return nullptr;
  dib->storage_ = std::move(storage);
  dib->header_ = reinterpret_cast<DibHeader*>(bytes);
  dib->pixels_ = bytes + offset;
  dib->headerBytes_ = offset;
  return dib;
}

std::unique_ptr<DibStorage> Dib::ReleaseStorage() {
  if (!storage_) return nullptr;
  header_ = nullptr;
  pixels_ = nullptr;
  headerBytes_ = 0;
  return std::move(storage_);
}

uint32_t Dib::tableEntries() const {
  if (!header_) return 0;
  const size_t size = header_->biSize;
  // With 104 header bytes and biSize 40 there is room for 16 entries, even if the header claims
  // 256.
  size_t room = headerBytes_ > size ? (headerBytes_ - size) / 4 : 0;
  uint32_t n = colourCount();
  return n < room ? n : uint32_t(room);
}

// A table without entries counts as grey, and the order of the greys is not looked at.
bool Dib::IsGreyPalette() const {
  if (!header_ || bitCount() > 8) return false;
  const DibColour* c = colours();
  for (uint32_t i = 0, n = tableEntries(); i < n; ++i)
    if (c[i].red != c[i].green || c[i].green != c[i].blue) return false;
  return true;
}

void Dib::ApplyGamma(double gamma) {
  if (!header_) return;
  GammaTable table;
  table.SetGamma(gamma);
  uint32_t bits = bitCount();
  // Palette images change only in their table; in the loop further down, depths other than 16 and
  // 24 bits pass unchanged.
  if (bits == 1 || bits == 4 || bits == 8) {
    table.ApplyColours(colours(), tableEntries());
    return;
  }
  for (uint32_t y = 0; y < height(); ++y) {
    if (bits == 16) {
      // Byte by byte: a wrapped block may put the pixels at an odd address.
      uint8_t* p = row(y);
      for (uint32_t x = 0; x < width(); ++x, p += 2) {
        uint16_t v = uint16_t(p[0] | (p[1] << 8));
        table.ApplyRgb555(&v, &v, 1);
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
      }
    } else if (bits == 24) {
      table.ApplyRgb24(row(y), row(y), width());
    }
  }
}

// Counts 40 header bytes whatever biSize is, to match WritePacked: 2 × 2 pixels at 8 bits with 256
// colours take 40 + 1024 + 8 = 1072.
size_t Dib::PackedSize() const {
  if (!header_) return 0;
  return 40 + 4 * size_t(colourCount()) + pixelBytes();
}

// Needs a Dib that is not empty and PackedSize() bytes at out. Entries the header claims but its
// block lacks are written as zero, which keeps the pixels at the offset the colour count implies.
void Dib::WritePacked(uint8_t* out) const {
  size_t table = 4 * size_t(colourCount());
  size_t present = 4 * size_t(tableEntries());
  WritePackedDibHeader(*header_, out);
  std::memcpy(out + 40, colours(), present);
  std::memset(out + 40 + present, 0, table - present);
  std::memcpy(out + 40 + table, pixels_, pixelBytes());
}
