/*
 * Serves a JPEG, PNG or BMP picture held in memory as an image of one page. Create probes the
 * bytes before it copies them, so an object exists only for a recognised format; the information
 * calls then answer from that probe alone, and PageDecode gives the same probe result to the
 * decoder along with the copy.
 */
#include "stdplugin/StdImage.h"

#include <cstring>
#include <new>

#include "util/UniqueHGlobal.h"

// Letters are packed with the first in the lowest byte: 0x4745504A lies in little-endian memory as
// 4A 50 45 47. Any other format gives 0.
uint32_t StdImage::FormatTag(StdFormat format) {
  switch (format) {
    case StdFormat::Jpeg:
      return 0x4745504A;  // "JPEG"
    case StdFormat::Png:
      return 0x00474E50;  // "PNG"
    case StdFormat::Bmp:
      return 0x00504D42;  // "BMP"
    default:
      return 0;
  }
}

StdImage* StdImage::Create(const uint8_t* data, size_t size) {
  const StdPictureInfo info = ProbeStdPicture(data, size);
  if (info.format == StdFormat::None) return nullptr;
  try {
    return new StdImage(std::vector<uint8_t>(data, data + size), info);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

int32_t StdImage::GetImageInfo(IdpImageInfo* info) {
  if (!info) return IDP_FAILED;
  std::memset(info, 0, sizeof(*info));
  info->formatTag = FormatTag(info_.format);
  info->width = info_.width;
  info->height = info_.height;
  info->bitDepth = 24;
  info->channels = 3;
  info->pageCount = 1;
  return IDP_OK;
}

int32_t StdImage::GetPageInfo(int32_t page, IdpPageInfo* info) {
  if (page != 0) return IDP_BAD_PAGE;
  if (!info) return IDP_FAILED;
  info->flags = 0;
  info->width = info_.width;
  info->height = info_.height;
  info->bitDepth = 24;
  info->channels = 3;
  return IDP_OK;
}

int32_t StdImage::PageDecode(IdpDecodeRequest* request, IdpDecodeResult* result) {
  if (!result) return IDP_FAILED;
  if (request && request->page != 0) return IDP_BAD_PAGE;
  // Always the full size: the caller reduces as it likes. Decoded straight
  // into the block handed over; the bytes were probed when the image was made.
  UniqueHGlobal block(GlobalAlloc(0, StdPackedSize(info_)));
  if (!block) return IDP_FAILED;
  {
    // The inner scope ends the lock before the block is released to the caller; result is written
    // only after a successful decode.
    HGlobalLock lock(block.get());
    if (!lock) return IDP_FAILED;
    if (!DecodeStdPictureInto(bytes_.data(), bytes_.size(), info_, StdKernels::Best,
                              lock.get<uint8_t>()))
      return IDP_FAILED;
  }
  result->bitmap = block.release();
  return IDP_OK;
}
