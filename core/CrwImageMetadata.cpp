// The metadata list: twelve EXIF/TIFF-tagged entries, then the shot's entries
// the file holds, in one block; each value a separate allocation of the
// shared C runtime heap, all owned by the caller.
#include <cmath>
#include <cstring>
#include <new>

#include "core/ApexAperture.h"
#include "core/CrwImage.h"
#include "core/RationalSearch.h"
#include "core/ShotFractions.h"

namespace {

constexpr int kEntries = 12;
// ExposureTime, FNumber, ISOSpeedRatings, FocalLength, Orientation, WhiteBalance.
constexpr int kShotEntries = 6;
constexpr int kMaxEntries = kEntries + kShotEntries;

uint32_t AsField(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }

// Allocations made while the list is built; all released unless handed over.
class ListAllocations {
 public:
  ~ListAllocations() {
    if (handedOver_) return;
    for (int i = 0; i < count_; ++i) ::operator delete(blocks_[i]);
  }
  void* Allocate(size_t size) {
    void* p = ::operator new(size, std::nothrow);
    if (p) blocks_[count_++] = p;
    return p;
  }
  void HandOver() { handedOver_ = true; }

 private:
  void* blocks_[kMaxEntries + 1] = {};
  int count_ = 0;
  bool handedOver_ = false;
};

bool SetAscii(IdpMetadataItem& item, uint16_t tag, const char* text, size_t size,
              ListAllocations& mem) {
  item.tag = tag;
  item.type = kTiffAscii;
  if (!text[0]) return true;
  void* copy = mem.Allocate(size);
  if (!copy) return false;
  std::memcpy(copy, text, size);
  item.count = uint32_t(size);
  item.value = AsField(copy);
  return true;
}

bool SetText(IdpMetadataItem& item, uint16_t tag, const char* text, ListAllocations& mem) {
  return SetAscii(item, tag, text, std::strlen(text) + 1, mem);
}

bool SetRational(IdpMetadataItem& item, uint16_t tag, Rational r, ListAllocations& mem) {
  item.tag = tag;
  item.type = kTiffRational;
  item.count = 1;
  auto* value = static_cast<uint32_t*>(mem.Allocate(8));
  if (!value) return false;
  value[0] = r.numerator;
  value[1] = r.denominator ? r.denominator : 1;
  item.value = AsField(value);
  return true;
}

void SetShort(IdpMetadataItem& item, uint16_t tag, uint16_t value) {
  item.tag = tag;
  item.type = kTiffShort;
  item.count = 1;
  item.value = value;
}

// EXIF orientation of a picture the camera recorded as turned by that many
// degrees; 0 when the angle is not a quarter turn.
uint16_t OrientationFor(int degrees) {
  switch (((degrees % 360) + 360) % 360) {
    case 0:
      return 1;
    case 90:
      return 6;
    case 180:
      return 3;
    case 270:
      return 8;
    default:
      return 0;
  }
}

// What the shot entries are made from; 0 (-1 for rotation and white
// balance) when the file does not hold the value.
struct ShotValues {
  float exposureTime, fNumber, isoSpeed;
  uint16_t focalLength, focalUnits;
  int rotation, whiteBalance;
};

// Entries after the twelve, each only when the file holds its value; false
// when memory runs out.
bool FillShotEntries(const ShotValues& v, IdpMetadataItem* items, int* count,
                     ListAllocations& mem) {
  int n = 0;
  *count = 0;
  if (v.exposureTime > 0 &&
      !SetRational(items[n++], 0x829A, ExposureTimeFraction(v.exposureTime), mem))
    return false;
  if (v.fNumber > 0 && !SetRational(items[n++], 0x829D, FNumberFraction(v.fNumber), mem))
    return false;
  if (v.isoSpeed >= 0.5f)
    SetShort(items[n++], 0x8827, uint16_t(std::lround(std::fmin(v.isoSpeed, 65535.f))));
  if (v.focalLength > 0 &&
      !SetRational(items[n++], 0x920A, {v.focalLength, v.focalUnits ? v.focalUnits : 1u}, mem))
    return false;
  uint16_t orientation = v.rotation == -1 ? 0 : OrientationFor(v.rotation);
  if (orientation) SetShort(items[n++], 0x0112, orientation);
  if (v.whiteBalance >= 0) SetShort(items[n++], 0xA403, v.whiteBalance == 0 ? 0 : 1);
  *count = n;
  return true;
}

}  // namespace

int32_t CrwImage::GetMetadata(int32_t page, IdpMetadataItem** list) {
  if (page != 0) return IDP_BAD_PAGE;
  // Staged directly: what was read of a file without a usable picture size
  // is still the file's own.
  if (!Staged() && StageFile() != IDP_OK) return IDP_FAILED;
  *list = nullptr;
  ListAllocations mem;
  auto* items = static_cast<IdpMetadataItem*>(mem.Allocate(sizeof(IdpMetadataItem) * kMaxEntries));
  if (!items) return IDP_FAILED;
  std::memset(items, 0, sizeof(IdpMetadataItem) * kMaxEntries);

  // A flash value that does not compare counts as no flash.
  bool flash = !(flashValue_ == 0 || std::isnan(flashValue_));
  bool ok = SetAscii(items[0], 0x9004, shootingDate_, sizeof shootingDate_, mem) &&
            SetText(items[1], 0x000B, firmwareVersion_, mem) &&
            SetAscii(items[2], 0x0132, shootingDate_, sizeof shootingDate_, mem) &&
            SetText(items[3], 0x013B, ownerName_, mem) &&
            SetRational(items[4], 0x9202, FloatToRational(ApexAperture(apertureValue_)), mem);
  if (ok) {
    SetShort(items[5], 0x9209, flash ? 1 : 0);
    ok = SetText(items[6], 0x0110, cameraModel_, mem);
  }
  if (ok) {
    SetShort(items[7], 0x0128, 2);  // inches
    ok = SetRational(items[8], 0x011A, {xResolution_, 1}, mem) &&
         SetRational(items[9], 0x011B, {yResolution_, 1}, mem) &&
         SetText(items[10], 0x010F, "Canon", mem) &&
         SetAscii(items[11], 0x9003, shootingDate_, sizeof shootingDate_, mem);
  }
  const ShotValues shot = {exposureTime_, fNumber_,  isoSpeed_,    focalLength_,
                           focalUnits_,   rotation_, whiteBalance_};
  int shotEntries = 0;
  if (!ok || !FillShotEntries(shot, items + kEntries, &shotEntries, mem)) return IDP_FAILED;
  for (int i = 0; i + 1 < kEntries + shotEntries; ++i) items[i].next = &items[i + 1];
  mem.HandOver();
  *list = items;
  return IDP_OK;
}
