#include "core/CrwImage.h"

int32_t CrwImage::PageDecode(IdpDecodeRequest* request, IdpDecodeResult* result) {
  return IDP_FAILED;
}

int32_t CrwImage::DevelopRgb(uint8_t* out, uint32_t size) { return IDP_FAILED; }
