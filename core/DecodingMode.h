// The decoding mode: when the embedded JPEG preview replaces raw development.
#pragma once

#include <cstdint>

enum DecodingModeValue : int32_t {
  kModeAlwaysPreview = 1,
  kModeNeverPreview = 2,
  kModePreviewExceptFullSize = 3,
};

// Forms the key path from the host's names and loads "JpegDecoding" into the
// module-wide mode; a missing or out-of-range value is replaced by 3.
void LoadDecodingMode(const char* companyName, const char* productName);

// Sets the module-wide mode and writes it back; registry failures are ignored.
void StoreDecodingMode(int32_t mode);
