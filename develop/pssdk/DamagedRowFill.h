// Pictures from damaged raw data: the rows the raw decoder could not trust
// are filled so that the picture stays whole and calm, never with noise or
// black. Before development each bad raw row takes the nearest sound row of
// the same colour-filter phase, so demosaicing and the picture's statistics
// only ever see sound data; after development the bad rows take the embedded
// JPEG at that place, enlarged to the frame, when the file has one, else
// they keep the copies of the last sound row. Whatever becomes of the
// development pipeline, these rules live here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "develop/pssdk/RgbImage.h"
#include "develop/pssdk/raw/CameraTable.h"
#include "develop/pssdk/raw/CfaImage.h"
#include "develop/pssdk/raw/RawDamage.h"
#include "util/ByteView.h"

// Rows after which the model's colour-filter pattern repeats: 2 for RGB
// Bayer sensors, up to 8 for the four-colour ones.
uint32_t CfaRowPeriod(const CameraModel& model);

// Copies sound rows over the bad ones. Throws psCException(kPsDevelopFailed)
// when no row is sound.
void CoverDamagedRawRows(CfaImage& frame, const RawDamage& damage, uint32_t period);

// The bad rows of the developed picture, rawRow - firstRawRow for each bad
// raw row that falls inside it.
std::vector<uint8_t> DevelopedBadRows(const RawDamage& damage, uint32_t firstRawRow,
                                      uint32_t height);

enum class DamageFill { None, Preview, LastSoundRow };

// Passes the developed picture's rows on, band by band, the bad ones (one
// flag per row, filled in at the latest before the first rows arrive; rows
// beyond the flags are sound) taken from the embedded JPEG at that place when
// it decodes, else left as the raw cover made them.
class DamagedRowFiller {
 public:
  using Writer = std::function<void(const uint8_t* bytes, size_t size)>;
  DamagedRowFiller(uint32_t width, const std::vector<uint8_t>& badRows, ByteView jpeg,
                   uint32_t height, Writer write);

  // Whole rows of width pixels.
  void Write(const uint8_t* bytes, size_t size);

  DamageFill fill() const { return fill_; }
  uint32_t firstBadRow() const { return firstBad_; }
  uint32_t badRowCount() const { return badCount_; }

 private:
  uint32_t width_, height_;
  const std::vector<uint8_t>& bad_;
  ByteView jpeg_;
  Writer write_;
  uint32_t row_ = 0;
  DamageFill fill_ = DamageFill::None;
  uint32_t firstBad_ = 0, badCount_ = 0;
  bool triedPreview_ = false;
  RgbImage preview_;
};

// The one diagnostic line for a damaged picture.
std::string DamageReportLine(uint32_t firstBadRow, uint32_t badRows, DamageFill fill);
