#include "core/CrwImage.h"

int32_t CrwImage::GetMetadata(int32_t page, IdpMetadataItem** list) {
  if (page != 0) return IDP_BAD_PAGE;
  if (!Staged()) {
    IdpImageInfo scratch;
    int32_t result = GetImageInfo(&scratch);
    if (result != IDP_OK) return result;
  }
  return IDP_FAILED;
}
