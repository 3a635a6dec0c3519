#include "develop/pssdk/raw/RawDecoder.h"

#include <algorithm>

#include "develop/pssdk/raw/CanonCompressed.h"
#include "develop/pssdk/raw/Packed10.h"
#include "develop/pssdk/raw/RawProgressTicker.h"

namespace {

constexpr uint32_t kMaxSide = 16384;
constexpr uint64_t kMaxPixels = uint64_t(64) << 20;

bool FrameFits(const CameraModel& model) {
  const uint32_t w = model.rawWidth, h = model.rawHeight;
  if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide) return false;
  if (uint64_t(w) * h > kMaxPixels) return false;
  const CropRect& c = model.crop;
  if (c.width == 0 || c.height == 0 || c.left > w || c.width > w - c.left || c.top > h ||
      c.height > h - c.top)
    return false;
  if (model.encoding == RawEncoding::Packed10) return Packed10Fits(w, h);
  return CanonCompressedFits(w, h);
}

unsigned TableSet(const CameraModel& model, int huffmanTable) {
  if (huffmanTable < 0) return model.huffmanTable;
  return unsigned(std::min(huffmanTable, 2));
}

// Throws kRawDataCorrupt for records of `size` bytes that make no frame of
// the model's.
void CheckRecord(uint64_t size, const CameraModel& model) {
  if (!FrameFits(model)) ThrowRawDataCorrupt(__FILE__, __LINE__);
  // Cheapest size checks first, so a short record never costs an allocation.
  if (model.encoding == RawEncoding::Packed10 &&
      size < Packed10ShortestRecord(model.rawWidth, model.rawHeight))
    ThrowRawDataCorrupt(__FILE__, __LINE__);
  if (model.encoding != RawEncoding::Packed10 &&
      size < CanonCompressedMinimumSize(model.rawWidth, model.rawHeight,
                                        model.encoding == RawEncoding::CanonCompressedLowBits))
    ThrowRawDataCorrupt(__FILE__, __LINE__);
}

}  // namespace

CfaImage DecodeRaw(ByteView rawRecord, const CameraModel& model, int huffmanTable,
                   const RawProgress& progress, RawDamage* damage) {
  CheckRecord(rawRecord.size(), model);
  CfaImage image(model.rawWidth, model.rawHeight);
  if (damage) *damage = RawDamage(model.rawHeight);
  RawProgressTicker ticker(progress, model.rawHeight);
  try {
    switch (model.encoding) {
      case RawEncoding::Packed10:
        DecodePacked10(rawRecord, image, ticker, damage);
        break;
      case RawEncoding::CanonCompressed:
      case RawEncoding::CanonCompressedLowBits:
        DecodeCanonCompressed(rawRecord, TableSet(model, huffmanTable),
                              model.encoding == RawEncoding::CanonCompressedLowBits, image, ticker,
                              damage);
        break;
    }
  } catch (const ByteViewError&) {
    // The size checks above keep every read inside the record; should one
    // leave it all the same, the record is corrupt, not the program.
    ThrowRawDataCorrupt(__FILE__, __LINE__);
  }
  return image;
}

RawStripDecoder::RawStripDecoder(const ByteSource& rawRecord, const CameraModel& model,
                                 unsigned tableSet, size_t windowBytes)
    : record_(rawRecord), width_(model.rawWidth), height_(model.rawHeight) {
  if (model.encoding != RawEncoding::Packed10)
    canon_.reset(new CanonStripDecoder(rawRecord, tableSet,
                                       model.encoding == RawEncoding::CanonCompressedLowBits,
                                       width_, height_, windowBytes));
}

namespace {

// count packed rows from first on into out, read into buffer.
void ReadPacked10Rows(const ByteSource& record, uint32_t width, uint32_t first, uint32_t count,
                      std::vector<uint8_t>& buffer, uint16_t* out) {
  const size_t rowBytes = Packed10Size(width, 1);
  buffer.resize(rowBytes * count);
  if (!record.Read(uint64_t(first) * rowBytes, buffer.size(), buffer.data())) throw ByteViewError();
  DecodePacked10Rows(ByteView(buffer.data(), buffer.size()), width, 0, count, out);
}

}  // namespace

void RawStripDecoder::Decode(uint32_t strip, uint16_t* out) {
  try {
    if (canon_) return canon_->Decode(strip, out);
    const uint32_t row = strip * kStripRows;
    ReadPacked10Rows(record_, width_, row, std::min(kStripRows, height_ - row), packed_, out);
  } catch (const ByteViewError&) {
    ThrowRawDataCorrupt(__FILE__, __LINE__);
  }
}

std::unique_ptr<RawStripDecoder> ScanRaw(const ByteSource& rawRecord, const CameraModel& model,
                                         int huffmanTable, const RawProgress& progress,
                                         CfaImage* left, size_t windowBytes) {
  CheckRecord(rawRecord.size(), model);
  std::unique_ptr<RawStripDecoder> decoder(
      new RawStripDecoder(rawRecord, model, TableSet(model, huffmanTable), windowBytes));
  const uint32_t w = model.rawWidth, h = model.rawHeight;
  RawProgressTicker ticker(progress, h);
  try {
    if (decoder->canon_) {
      if (!decoder->canon_->Scan(ticker, left)) return nullptr;
      return decoder;
    }
    // The packed form is whole when the record holds every row. Eight
    // photosites are ten bytes of their own, so only the groups of the kept
    // columns are read and decoded now. Progress goes by rows as when the
    // frame is decoded.
    if (Packed10Rows(size_t(rawRecord.size()), w, h) < h) return nullptr;
    const uint32_t keep = left ? std::min(left->width, w) : 0;
    const uint32_t keptWidth = (keep + 7) / 8 * 8;  // within w, a multiple of 8
    std::vector<uint16_t> row(keptWidth);
    std::vector<uint8_t>& bytes = decoder->packed_;
    bytes.resize(Packed10Size(keptWidth, 1));
    for (uint32_t y = 0; y < h; ++y) {
      if (keep) {
        if (!rawRecord.Read(uint64_t(y) * Packed10Size(w, 1), bytes.size(), bytes.data()))
          throw ByteViewError();
        DecodePacked10Rows(ByteView(bytes.data(), bytes.size()), keptWidth, 0, 1, row.data());
        std::copy_n(row.data(), keep, &left->at(0, y));
      }
      ticker.rowsDone(y + 1);
    }
  } catch (const ByteViewError&) {
    ThrowRawDataCorrupt(__FILE__, __LINE__);
  }
  return decoder;
}

bool HasCanonLowBits(ByteView rawRecord) {
  // dcraw scans file offsets 540..0x3ffe with the record at offset 26.
  const size_t first = kCanonStreamGap, last = std::min<size_t>(rawRecord.size(), 0x4000 - 26);
  bool sawStuffing = false;
  for (size_t i = first; i + 1 < last; ++i) {
    if (rawRecord.u8(i) != 0xff) continue;
    if (rawRecord.u8(i + 1)) return true;
    sawStuffing = true;
  }
  return !sawStuffing;
}
