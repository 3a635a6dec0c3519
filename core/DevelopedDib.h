// The development road of a page decode: the packed 24-bit DIB, in a fixed
// global block, that the development writes its R, G, B rows straight into
// and that is handed to the host.
#pragma once

#include <cstdint>
#include <optional>

#include "interface/IdpInterface.h"
#include "util/UniqueHGlobal.h"

class DevelopedDib {
 public:
  // Clears result->metafile. No block when its size or memory cannot be had.
  DevelopedDib(uint32_t width, uint32_t height, IdpDecodeResult* result);

  bool Ready() const { return pixels_ != nullptr; }
  // Where the development writes RgbBytes() bytes of R, G, B rows top to bottom.
  uint8_t* Pixels() const { return pixels_; }
  uint32_t RgbBytes() const { return rgbBytes_; }

  // Lays the rows out as the DIB (code 0) or clears them (-11, -1) and puts
  // the block in result->bitmap; returns code, or -1 when there are no pixels.
  int32_t HandOver(int32_t code);

 private:
  uint32_t width_;
  uint32_t height_;
  uint32_t stride_ = 0;
  uint32_t rgbBytes_ = 0;
  uint32_t pixelBytes_ = 0;
  IdpDecodeResult* result_;
  UniqueHGlobal block_;
  std::optional<HGlobalLock> locked_;
  uint8_t* pixels_ = nullptr;
};
