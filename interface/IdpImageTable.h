// The slot table of an image class: static thiscall entries that cast the
// handle back to the C++ object and forward to it. A class T derives from
// IdpImageTable<T> and defines GetImageInfo, GetPageInfo and PageDecode;
// GetMetadata is optional (the slot then answers -4, like the reserved ones),
// and so is DeferDestruction.
#pragma once

#include "interface/IdpInterface.h"

template <class T>
class IdpImageTable : public IdpImage {
 public:
  // The answer of every slot the class does not implement.
  int32_t GetMetadata(int32_t, IdpMetadataItem**) { return IDP_UNSUPPORTED; }
  // True when the object will destroy itself later, with these flags (a
  // close that arrives while the object is still at work).
  bool DeferDestruction(uint32_t flags) { return false; }

 protected:
  IdpImageTable() : IdpImage(&kSlots) {}
  ~IdpImageTable() = default;

 private:
  static T* Self(IdpImage* image) { return static_cast<T*>(static_cast<IdpImageTable*>(image)); }

  static IdpImage* IDP_THISCALL DeletingDestructor(IdpImage* image, uint32_t flags) {
    T* self = Self(image);
    if (self->DeferDestruction(flags)) return image;
    if (flags & 1)
      delete self;
    else
      self->~T();
    return image;
  }
  // The host calls these directly, so no exception may leave them.
  template <typename Call>
  static int32_t Guarded(Call call) {
    try {
      return call();
    } catch (...) {
      return IDP_FAILED;
    }
  }
  static int32_t IDP_THISCALL GetImageInfoSlot(IdpImage* image, IdpImageInfo* info) {
    return Guarded([&] { return Self(image)->GetImageInfo(info); });
  }
  static int32_t IDP_THISCALL GetPageInfoSlot(IdpImage* image, int32_t page, IdpPageInfo* info) {
    return Guarded([&] { return Self(image)->GetPageInfo(page, info); });
  }
  static int32_t IDP_THISCALL PageDecodeSlot(IdpImage* image, IdpDecodeRequest* request,
                                             IdpDecodeResult* result) {
    return Guarded([&] { return Self(image)->PageDecode(request, result); });
  }
  static int32_t IDP_THISCALL GetMetadataSlot(IdpImage* image, int32_t page,
                                              IdpMetadataItem** list) {
    return Guarded([&] { return Self(image)->GetMetadata(page, list); });
  }
  static int32_t IDP_THISCALL Reserved2(IdpImage*, uint32_t, uint32_t) { return IDP_UNSUPPORTED; }
  static int32_t IDP_THISCALL Reserved1(IdpImage*, uint32_t) { return IDP_UNSUPPORTED; }
  static int32_t IDP_THISCALL Reserved0(IdpImage*) { return IDP_UNSUPPORTED; }

  static constexpr IdpImageSlots kSlots = {
      DeletingDestructor, GetImageInfoSlot, GetPageInfoSlot, PageDecodeSlot, GetMetadataSlot,
      Reserved2,          Reserved1,        Reserved0,       Reserved1,
  };
};
