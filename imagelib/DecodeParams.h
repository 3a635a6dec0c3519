// What a caller wants from ImageSource::Decode; defaults give a 24-bit page at its own size.
#pragma once

#include <cstdint>

struct DecodeParams {
  int32_t maxWidth = 0;   // 0 = the page width
  int32_t maxHeight = 0;  // 0 = the page height
  int32_t bits = 24;
  int32_t method = 1;  // colour reduction, 0..3
  double gamma = 1.0;
  int32_t topDown = 0;      // a rasterised metafile page gets a negative height
  int32_t pointSample = 0;  // reduce by point sampling (above 8 bits, grey 8 bits)
  int32_t alwaysReduceColours = 0;
  int32_t allPages = 0;
  int32_t rasterise = 1;
  int32_t passThrough[2] = {0, 0};  // to the plug-in's request at +36 and +40
  // Leave each decoded page as a Dib (ImageSource::TakePageDib) and make no
  // GDI objects: for callers that only pass the pixels on.
  int32_t keepDib = 0;
};

// The request a PageDecoder runs for one page.
struct PageRequest {
  static constexpr uint32_t kTopDown = 1, kAlwaysReduce = 2, kRasterise = 4, kPointSample = 8,
                            kKeepDib = 16;
  int32_t page = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bits = 24;
  int32_t method = 1;
  int32_t unused = 0;
  double gamma = 1.0;
  uint32_t flags = 0;
  int32_t passThrough[2] = {0, 0};
};
