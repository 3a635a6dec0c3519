// The library's bitmap: a BITMAPINFOHEADER with its colour table and a
// separate buffer of pixel rows. Either the Dib owns both blocks, or it
// wraps a packed DIB whose bytes a DibStorage keeps alive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "imagelib/DibHeader.h"

// Keeps borrowed bytes alive (a locked global block on Windows).
class DibStorage {
 public:
  virtual ~DibStorage() = default;
};

class Dib {
 public:
  Dib() = default;
  Dib(const Dib&) = delete;
  Dib& operator=(const Dib&) = delete;

  // Header of 40 + 4 × colourCount bytes, cleared apart from size, width,
  // height (signs kept), planes and bit count. Pixels are copied when given,
  // else left uncleared. Null when the sizes overflow or memory runs out.
  static std::unique_ptr<Dib> Create(int32_t width, int32_t height, uint16_t bits,
                                     uint32_t colourCount = 0, const DibColour* colours = nullptr,
                                     const uint8_t* pixels = nullptr);
  // Takes a header block (header, masks or colour table) and a pixel buffer.
  static std::unique_ptr<Dib> Adopt(std::unique_ptr<uint8_t[]> header, size_t headerBytes,
                                    std::unique_ptr<uint8_t[]> pixels, size_t pixelBytes);
  // Wraps a packed DIB in place; null when the block is shorter than its layout.
  static std::unique_ptr<Dib> WrapPacked(std::unique_ptr<DibStorage> storage, uint8_t* bytes,
                                         size_t size);

  bool empty() const { return header_ == nullptr; }
  DibHeader* header() { return header_; }
  const DibHeader* header() const { return header_; }
  // The colour table follows the header, which may be longer than 40 bytes.
  DibColour* colours() {
    return reinterpret_cast<DibColour*>(reinterpret_cast<uint8_t*>(header_) + header_->biSize);
  }
  const DibColour* colours() const {
    return reinterpret_cast<const DibColour*>(reinterpret_cast<const uint8_t*>(header_) +
                                              header_->biSize);
  }
  uint8_t* pixels() { return pixels_; }
  const uint8_t* pixels() const { return pixels_; }

  uint32_t width() const { return header_ ? DibAbs(header_->biWidth) : 0; }
  uint32_t height() const { return header_ ? DibAbs(header_->biHeight) : 0; }
  uint32_t bitCount() const { return header_ ? header_->biBitCount : 0; }
  uint32_t colourCount() const { return header_ ? DibColourCount(*header_) : 0; }
  // Colour-table entries actually present behind the header (never past its block).
  uint32_t tableEntries() const;
  uint32_t stride() const { return header_ ? DibStride(bitCount(), width()) : 0; }
  size_t pixelBytes() const { return size_t(stride()) * height(); }
  uint8_t* row(uint32_t y) { return pixels_ + size_t(y) * stride(); }
  const uint8_t* row(uint32_t y) const { return pixels_ + size_t(y) * stride(); }

  bool IsGreyPalette() const;
  void ApplyGamma(double gamma);

  // The storage of a Dib that wraps borrowed bytes, handed over; the Dib is
  // left empty. Null (the Dib unchanged) for a Dib that owns its blocks.
  std::unique_ptr<DibStorage> ReleaseStorage();
  const DibStorage* storage() const { return storage_.get(); }

  // Packed form: the 40-byte header (biSize 40), colour count entries, pixel rows.
  size_t PackedSize() const;
  void WritePacked(uint8_t* out) const;

 private:
  std::unique_ptr<DibStorage> storage_;
  std::unique_ptr<uint8_t[]> headerBlock_;
  std::unique_ptr<uint8_t[]> pixelBlock_;
  DibHeader* header_ = nullptr;
  uint8_t* pixels_ = nullptr;
  size_t headerBytes_ = 0;
};
