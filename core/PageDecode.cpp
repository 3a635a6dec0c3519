#include "core/CrwImage.h"
#include "core/DecodeRoad.h"
#include "core/DevelopedDib.h"

namespace {

int32_t DevelopImage(void* image, uint8_t* out, uint32_t size) {
  return static_cast<CrwImage*>(image)->DevelopRgb(out, size);
}

}  // namespace

int32_t CrwImage::PageDecode(IdpDecodeRequest* request, IdpDecodeResult* result) {
  DecodeRoadInputs road = {decodingMode_,  width_,  height_, previewWidth_, previewHeight_,
                           request->wantedWidth, request->wantedHeight};
  if (TakesDevelopmentRoad(road)) return DevelopToDib(result);
  return DecodePreview(request, result);
}

int32_t CrwImage::DevelopToDib(IdpDecodeResult* result) {
  return DevelopToPackedDib(width_, height_, DevelopImage, this, result);
}
