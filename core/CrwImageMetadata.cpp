// The metadata list: twelve EXIF/TIFF-tagged entries in one block, each value
// a separate allocation of the shared C runtime heap, all owned by the caller.
#include <cmath>
#include <cstring>
#include <new>

#include "core/ApexAperture.h"
#include "core/CrwImage.h"
#include "core/RationalSearch.h"

namespace {

constexpr int kEntries = 12;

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
  void* blocks_[kEntries + 1] = {};
  int count_ = 0;
  bool handedOver_ = false;
};

bool SetAscii(IdpMetadataItem& item, uint16_t tag, const char* text, size_t size, ListAllocations& mem) {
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

}  // namespace

int32_t CrwImage::GetMetadata(int32_t page, IdpMetadataItem** list) {
  if (page != 0) return IDP_BAD_PAGE;
  if (!Staged()) {
    IdpImageInfo scratch;
    int32_t result = GetImageInfo(&scratch);
    if (result != IDP_OK) return result;
  }
  *list = nullptr;
  ListAllocations mem;
  auto* items = static_cast<IdpMetadataItem*>(mem.Allocate(sizeof(IdpMetadataItem) * kEntries));
  if (!items) return IDP_FAILED;
  std::memset(items, 0, sizeof(IdpMetadataItem) * kEntries);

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
  if (!ok) return IDP_FAILED;
  for (int i = 0; i + 1 < kEntries; ++i) items[i].next = &items[i + 1];
  mem.HandOver();
  *list = items;
  return IDP_OK;
}
