// The one failure of the raw codecs: raw data that no frame can be made of.
#pragma once

#include <cstdint>

#include "develop/pssdk/psCException.h"

constexpr uint32_t kRawDataCorrupt = psCException::MakeCode(psCException::ViewDevelopment, 0x01);

[[noreturn]] inline void ThrowRawDataCorrupt(const char* file, int line) {
  throw psCException(kRawDataCorrupt, file, uint32_t(line));
}
