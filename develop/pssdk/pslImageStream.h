// A stream that receives a developed picture: the request flags say what to
// produce. All of bits 0-2 clear copies the file unchanged.
#pragma once

#include <cstdint>

#include "develop/pssdk/pslStream.h"

class pslImageStream : public virtual pslStream {
 public:
  enum Request : uint32_t {
    kPixels = 0x01,  // produce RGB pixels
    kRaw = 0x02,     // from the raw data rather than the embedded view
    kRequestMask = 0x07,
  };

  uint32_t RequestFlags() const { return request_; }
  void SetRequestFlags(uint32_t request) { request_ = request; }

 private:
  uint32_t request_ = kPixels;
};
