// The size a page is decoded at: within the maximum (0 = the page's own),
// never enlarged, aspect ratio kept, at least one pixel.
#pragma once

#include <cstdint>

struct FittedSize {
  int32_t width;
  int32_t height;
};

FittedSize FitSize(int32_t maxWidth, int32_t maxHeight, int32_t pageWidth, int32_t pageHeight);
