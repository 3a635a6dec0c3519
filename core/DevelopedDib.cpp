#include "core/DevelopedDib.h"

#include <windows.h>

#include <cstring>

#include "imagelib/PackedDibLayout.h"

namespace {
// Nothing larger can be allocated in a 32-bit process.
constexpr uint64_t kMaxBlockBytes = 0x7FFFFFFF;
}  // namespace

DevelopedDib::DevelopedDib(uint32_t width, uint32_t height, IdpDecodeResult* result)
    : width_(width), height_(height), result_(result) {
  result->metafile = 0;
  DevelopedSizes sizes;
  if (!ComputeDevelopedSizes(width, height, kMaxBlockBytes, &sizes)) return;
  block_.reset(GlobalAlloc(GMEM_FIXED, sizes.blockBytes));
  if (!block_) return;
  locked_.emplace(block_.get());
  if (!*locked_) return;
  uint8_t* bytes = locked_->get<uint8_t>();
  WriteRgbDibHeader(bytes, width, height);
  // The packed rows fit in the block's pixel area (stride >= width x 3), so
  // the development lands there and is laid out in place: one picture in memory.
  pixels_ = bytes + kDibHeaderSize;
  stride_ = sizes.stride;
  rgbBytes_ = sizes.rgbBytes;
  pixelBytes_ = sizes.blockBytes - kDibHeaderSize;
}

int32_t DevelopedDib::HandOver(int32_t code) {
  if (!pixels_) return IDP_FAILED;
  // A development of no pixels is no picture, whatever the SDK said (a
  // damaged file may leave the picture's size 0 and still stage).
  if (code == IDP_OK && rgbBytes_ == 0) code = IDP_FAILED;
  // After a cancel or failure: hand over zeros, not stale heap bytes or half a picture.
  if (code == IDP_OK)
    ArrangeRowsBottomUp(pixels_, width_, height_, stride_);
  else
    std::memset(pixels_, 0, pixelBytes_);
  pixels_ = nullptr;
  locked_.reset();
  result_->bitmap = block_.release();
  return code;
}
