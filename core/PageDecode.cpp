#include "core/CrwImage.h"
#include "core/DecodeRoad.h"
#include "core/DevelopedDib.h"
#include "util/DebugPrint.h"

int32_t CrwImage::PageDecode(IdpDecodeRequest* request, IdpDecodeResult* result) {
  if (!HasPicture()) return IDP_FAILED;  // no block: there is no picture to put in one
  DecodeRoadInputs road = {decodingMode_,        width_,         height_,
                           previewWidth_,        previewHeight_, request->wantedWidth,
                           request->wantedHeight};
  // A host or a debugger watching the debug output can tell the roads apart.
  if (!TakesDevelopmentRoad(road)) {
    DebugPrint("Korvid: page decode from the preview, %u x %u\n", previewWidth_, previewHeight_);
    if (DecodePreview(request, result) == IDP_OK) return IDP_OK;
    // The preview is only the fast road: when it fails (no decoder, a
    // quarantined or damaged preview, a decoder's fault) the picture is
    // developed instead.
    DebugPrint("Korvid: page decode by development after the preview failed, %u x %u\n", width_,
               height_);
  } else {
    DebugPrint("Korvid: page decode by development, %u x %u\n", width_, height_);
  }
  int32_t code = DevelopToDib(result);
  if (closeRequested_ && developments_ == 0) {
    // The host closed the image while it developed: the close happens now.
    DestroyAsDeferred();
    return IDP_CANCELLED;
  }
  return code;
}

int32_t CrwImage::DevelopToDib(IdpDecodeResult* result) {
  DevelopedDib dib(width_, height_, result);
  if (!dib.Ready()) return IDP_FAILED;
  return dib.HandOver(DevelopRgb(dib.Pixels(), dib.RgbBytes()));
}
