// A full raw frame as the developer reads it: one 16-bit value per photosite.
#pragma once

#include <cstddef>
#include <cstdint>

namespace crwprocess {

struct RawFrameView {
  const uint16_t* pixels = nullptr;  // rows packed, top to bottom
  size_t count = 0;                  // number of values behind `pixels`
  uint32_t width = 0;
  uint32_t height = 0;
};

}  // namespace crwprocess
