#include "core/CrwImage.h"
#include "preview/PreviewDecode.h"

int32_t CrwImage::DecodePreview(IdpDecodeRequest* request, IdpDecodeResult* result) {
  // The free function, not this member.
  return ::DecodePreview(previewPath_, &previewOwner_, previewWidth_, previewHeight_, request,
                         result, previewBytes_);
}
