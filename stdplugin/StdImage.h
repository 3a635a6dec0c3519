// One picture opened by the standard decoder plug-in: its own copy of the
// file's bytes, decoded on each page request.
#pragma once

#include <cstdint>
#include <vector>

#include "interface/IdpImageTable.h"
#include "stdplugin/StdDecoder.h"

class StdImage : public IdpImageTable<StdImage> {
 public:
  // Null when the bytes are not a JPEG, PNG or BMP picture.
  static StdImage* Create(const uint8_t* data, size_t size);

  int32_t GetImageInfo(IdpImageInfo* info);
  int32_t GetPageInfo(int32_t page, IdpPageInfo* info);
  int32_t PageDecode(IdpDecodeRequest* request, IdpDecodeResult* result);

  static uint32_t FormatTag(StdFormat format);

 private:
  StdImage(std::vector<uint8_t> bytes, const StdPictureInfo& info)
      : bytes_(std::move(bytes)), info_(info) {}

  std::vector<uint8_t> bytes_;
  StdPictureInfo info_;
};
