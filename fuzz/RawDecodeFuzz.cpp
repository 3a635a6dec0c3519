// The raw decoders, one target per encoding: a small frame size, a Huffman
// table choice, then the raw record. A record that decodes must survive the
// trip through its encoder unchanged, and the scan and the strips decoded
// again (through a small window) must agree with the whole frame: the same
// failure, strips only for sound data, and then the same values.
#include <algorithm>
#include <memory>
#include <vector>

#include "develop/pssdk/psCException.h"
#include "develop/pssdk/raw/CameraTable.h"
#include "develop/pssdk/raw/RawDecoder.h"
#include "tools/crwgen/RawEncoder.h"
#include "fuzz/FuzzTarget.h"

namespace {

// Sides up to 2^9 keep one run in milliseconds; the size checks get every
// value including 0, sizes that do not fit the block structure and odd ones.
constexpr uint32_t kSideMask = 0x1ff;
constexpr size_t kHeaderBytes = 5;

CameraModel ModelFor(RawEncoding encoding, uint32_t width, uint32_t height) {
  if (encoding != RawEncoding::Packed10)
    return GenericCameraModel(width, height, encoding == RawEncoding::CanonCompressedLowBits);
  unsigned count = 0;
  const CameraModel* models = CameraModels(&count);
  const CameraModel* packed = std::find_if(models, models + count, [](const CameraModel& m) {
    return m.encoding == RawEncoding::Packed10;
  });
  FUZZ_CHECK(packed != models + count);
  CameraModel m = *packed;
  m.rawWidth = width;
  m.rawHeight = height;
  m.crop = {0, 0, width, height};
  return m;
}

// The scan and strip road on the same record, through a window of 16 to 373
// bytes so that the strips start and end all over the windows.
void CheckStrips(ByteView record, const CameraModel& model, int table, uint8_t pick,
                 uint32_t wholeCode, const CfaImage& image, const RawDamage& damage) {
  const ByteViewSource source(record);
  CfaImage left(std::min<uint32_t>(model.rawWidth, 1 + pick % 13), model.rawHeight);
  std::unique_ptr<RawStripDecoder> strips;
  uint32_t scanCode = 0;
  try {
    strips = ScanRaw(source, model, table, {}, &left, 16 + size_t(pick / 5) * 7);
  } catch (const psCException& e) {
    scanCode = e.Code();
  }
  FUZZ_CHECK(scanCode == wholeCode);
  if (wholeCode) return;
  FUZZ_CHECK((strips == nullptr) == damage.any());
  if (!strips) return;
  const uint32_t w = model.rawWidth, h = model.rawHeight;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < left.width; ++x) FUZZ_CHECK(left.at(x, y) == image.at(x, y));
  std::vector<uint16_t> rows(size_t(RawStripDecoder::kStripRows) * w);
  // The even strips down, then the odd ones up: order must not matter.
  const uint32_t count = (h + RawStripDecoder::kStripRows - 1) / RawStripDecoder::kStripRows;
  const uint32_t half = (count + 1) / 2, lastOdd = count % 2 ? count - 2 : count - 1;
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t s = k < half ? 2 * k : lastOdd - 2 * (k - half);
    const uint32_t row = s * RawStripDecoder::kStripRows;
    const uint32_t n = std::min(RawStripDecoder::kStripRows, h - row);
    strips->Decode(s, rows.data());
    FUZZ_CHECK(std::equal(rows.begin(), rows.begin() + long(size_t(n) * w),
                          image.pixels.begin() + long(size_t(row) * w)));
  }
}

int FuzzRaw(RawEncoding encoding, const uint8_t* data, size_t size) {
  if (size < kHeaderBytes) return 0;
  uint32_t width = (data[0] | (data[1] << 8)) & kSideMask;
  uint32_t height = (data[2] | (data[3] << 8)) & kSideMask;
  int table = int(data[4] % 5) - 1;  // -1 (the model's own) .. 3
  CameraModel model = ModelFor(encoding, width, height);
  ByteView record(data + kHeaderBytes, size - kHeaderBytes);

  CfaImage image;
  RawDamage damage;
  unsigned lastDone = 0;
  uint32_t wholeCode = 0;
  try {
    image = DecodeRaw(
        record, model, table,
        [&](unsigned done, unsigned total) {
          FUZZ_CHECK(total == height && done <= total && done >= lastDone);
          lastDone = done;
        },
        &damage);
  } catch (const psCException& e) {
    wholeCode = e.Code();
    FUZZ_CHECK(wholeCode == kRawDataCorrupt);
  }
  CheckStrips(record, model, table, data[4], wholeCode, image, damage);
  if (wholeCode) return 0;
  FUZZ_CHECK(image.width == width && image.height == height);
  FUZZ_CHECK(image.pixels.size() == size_t(width) * height);

  uint16_t white = encoding == RawEncoding::Packed10 ? 1023 : model.whiteLevel;
  std::vector<uint8_t> again = EncodeRaw(image, model, table < 0 ? -1 : std::min(table, 2));
  CfaImage back = DecodeRaw(ByteView(again.data(), again.size()), model, table);
  for (size_t i = 0; i < image.pixels.size(); ++i)
    FUZZ_CHECK(back.pixels[i] == std::min(image.pixels[i], white));
  return 0;
}

}  // namespace

int FuzzRawCanonCompressed(const uint8_t* data, size_t size) {
  return FuzzRaw(RawEncoding::CanonCompressed, data, size);
}
int FuzzRawCanonLowBits(const uint8_t* data, size_t size) {
  return FuzzRaw(RawEncoding::CanonCompressedLowBits, data, size);
}
int FuzzRawPacked10(const uint8_t* data, size_t size) {
  return FuzzRaw(RawEncoding::Packed10, data, size);
}

KORVID_FUZZ_REGISTER(raw_canon_compressed, FuzzRawCanonCompressed)
KORVID_FUZZ_REGISTER(raw_canon_lowbits, FuzzRawCanonLowBits)
KORVID_FUZZ_REGISTER(raw_packed10, FuzzRawPacked10)
