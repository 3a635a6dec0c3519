// A page decode through the plug-in's exports whose success has to be a
// picture: 1000 for a malformed bitmap, 1001 for a success without one.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "tests/common/KorvidModule.h"

inline int32_t Decode(KorvidModule& korvid, IdpImage* image, uint32_t width, uint32_t height) {
  IdpDecodeResult result = {};
  int32_t code = korvid.DecodeAt(image, width, height, &result);
  if (HGLOBAL block = reinterpret_cast<HGLOBAL>(result.bitmap)) {
    if (code == IDP_OK) {
      // A success has to be a picture.
      const BITMAPINFOHEADER* h = static_cast<const BITMAPINFOHEADER*>(GlobalLock(block));
      if (!h || h->biSize != 40 || h->biBitCount != 24 || h->biWidth <= 0 || h->biHeight <= 0 ||
          GlobalSize(block) < 40 + size_t((h->biWidth * 3 + 3) & ~3) * size_t(h->biHeight))
        code = 1000;
      GlobalUnlock(block);
    }
    GlobalFree(block);
  } else if (code == IDP_OK) {
    code = 1001;
  }
  return code;
}
