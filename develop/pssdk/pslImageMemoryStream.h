// A development request whose pixels land in memory. pslStream is a virtual
// base of both parents, so a subclass overrides Progress once for both.
#pragma once

#include <cstdint>

#include "develop/pssdk/pslImageStream.h"
#include "develop/pssdk/pslMemoryStream.h"

class pslImageMemoryStream : public pslImageStream, public pslMemoryStream {
 public:
  explicit pslImageMemoryStream(uint32_t initialCapacity = 0, uint32_t growthStep = 0x10000)
      : pslMemoryStream(initialCapacity, growthStep) {}
};
