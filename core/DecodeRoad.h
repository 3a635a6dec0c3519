// Which road a page decode takes: raw development or the embedded preview.
#pragma once

#include <cstdint>

struct DecodeRoadInputs {
  int32_t mode;  // decoding mode: 1 always preview, 2 never, 3 except full size, 0 like 2
  uint32_t width, height;
  uint32_t previewWidth, previewHeight;
  uint32_t wantedWidth, wantedHeight;
};

inline bool TakesDevelopmentRoad(const DecodeRoadInputs& in) {
  if (in.mode == 2) return true;
  if (in.previewWidth == 0 || in.previewHeight == 0) return true;
  return in.mode == 3 && in.wantedWidth == in.width && in.wantedHeight == in.height;
}
