/*
 * Hides damaged raw rows in two steps, before and after the development. CoverDamagedRawRows first
 * overwrites them in the sensor frame; DevelopedBadRows then shifts the damage flags to picture
 * rows, and DamagedRowFiller replaces the flagged rows as the picture passes through. The filler
 * counts rows itself, so they must reach it from the top, in order and without gaps.
 */
#include "develop/pssdk/DamagedRowFill.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "develop/pssdk/JpegView.h"
#include "develop/pssdk/psCException.h"

uint32_t CfaRowPeriod(const CameraModel& model) {
  // Smallest first: with a Bayer pattern rows 0 and 1 differ, so 1 fails, and rows 0 and 2 agree,
  // so 2 is returned. When none of the three fits, 8 is assumed without a test.
  for (uint32_t period : {1u, 2u, 4u}) {
    bool repeats = true;
    for (uint32_t y = 0; y < 8 && repeats; ++y)
      for (uint32_t x = 0; x < 2; ++x)
        if (CfaColourIndexRaw(model, x, y) != CfaColourIndexRaw(model, x, y + period))
          repeats = false;
    if (repeats) return period;
  }
  return 8;
}

void CoverDamagedRawRows(CfaImage& frame, const RawDamage& damage, uint32_t period) {
  if (!damage.any()) return;
  const uint32_t h = frame.height, w = frame.width;
  if (period == 0) period = 1;
  // Nearest sound row of each phase above a row; below when none is above.
  auto source = [&](uint32_t row) -> int64_t {
    // Signed, so that the loop can step below row 0 and end. With period 2 and rows 4 and 6 bad,
    // row 6 passes over 4 and takes 2. Covered rows stay marked as bad, so a copy never becomes a
    // source.
    for (int64_t r = int64_t(row) - period; r >= 0; r -= period)
      if (!damage.isBad(uint32_t(r))) return r;
    for (uint64_t r = uint64_t(row) + period; r < h; r += period)
      if (!damage.isBad(uint32_t(r))) return int64_t(r);
    return -1;
  };
  bool anySound = false;
  for (uint32_t r = 0; r < h && !anySound; ++r) anySound = !damage.isBad(r);
  // Settled before any copy: the fallback search below is then sure to find a row, and from is not
  // negative at the memcpy.
  if (!anySound) throw psCException(kPsDevelopFailed, __FILE__, __LINE__);
  for (uint32_t row = 0; row < h; ++row) {
    if (!damage.isBad(row)) continue;
    int64_t from = source(row);
    if (from < 0) {
      // The frame is shorter than one pattern period of sound rows: any
      // sound row beats noise.
      for (uint32_t r = 0; r < h && from < 0; ++r)
        if (!damage.isBad(r)) from = r;
    }
    std::memcpy(&frame.pixels[size_t(row) * w], &frame.pixels[size_t(from) * w],
                size_t(w) * sizeof(uint16_t));
  }
}

std::vector<uint8_t> DevelopedBadRows(const RawDamage& damage, uint32_t firstRawRow,
                                      uint32_t height) {
  std::vector<uint8_t> bad;
  if (!damage.any()) return bad;
  bad.assign(height, 0);
  for (uint32_t y = 0; y < height; ++y) bad[y] = damage.isBad(firstRawRow + y);
  return bad;
}

// bad_ refers to the caller's vector, which must outlive the filler.
DamagedRowFiller::DamagedRowFiller(uint32_t width, const std::vector<uint8_t>& badRows,
                                   ByteView jpeg, uint32_t height, Writer write)
    : width_(width), height_(height), bad_(badRows), jpeg_(jpeg), write_(std::move(write)) {}

void DamagedRowFiller::Write(const uint8_t* bytes, size_t size) {
  const size_t stride = size_t(width_) * 3;
  if (stride == 0) return write_(bytes, size);
  size_t at = 0;
  while (at < size) {
    // Sound rows go on as they came, as many at a time as follow each other.
    size_t run = 0;
    // With width 100 a row has 300 bytes: of four rows with the third one bad, 600 bytes go out in
    // one call, then the replaced row, then the last 300.
    while (at + run < size && !(row_ < bad_.size() && bad_[row_])) {
      run += stride;
      ++row_;
    }
    if (run) write_(bytes + at, run);
    at += run;
    if (at >= size) break;
    if (fill_ == DamageFill::None) firstBad_ = row_;
    ++badCount_;
    if (!triedPreview_) {
      // Set before the attempt, so that a preview that fails to decode is not tried again for each
      // bad row. Without bad rows it is never decoded.
      triedPreview_ = true;
      try {
        if (!jpeg_.empty()) preview_ = DecodeJpegView(jpeg_, width_, height_);
      } catch (const psCException&) {
        preview_ = RgbImage();
      }
    }
    const bool fromPreview = !preview_.rgb.empty() && row_ < preview_.height;
    fill_ = fromPreview ? DamageFill::Preview : DamageFill::LastSoundRow;
    write_(fromPreview ? preview_.rgb.data() + size_t(row_) * stride : bytes + at, stride);
    at += stride;
    ++row_;
  }
}

std::string DamageReportLine(uint32_t firstBadRow, uint32_t badRows, DamageFill fill) {
  char text[160];
  std::snprintf(text, sizeof text, "Korvid: raw data damaged from row %u (%u rows), filled from %s",
                firstBadRow, badRows,
                fill == DamageFill::Preview ? "the embedded preview" : "the last sound row");
  return text;
}
