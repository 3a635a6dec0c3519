// Developed pixels: R, G, B bytes, rows top to bottom, no padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct RgbImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgb;
};

// Bytes of a width x height RGB picture; throws psCException (kPsDevelopFailed)
// beyond 64 M pixels, so that no size from a file can overflow an allocation.
size_t RgbBytes(uint32_t width, uint32_t height);

// The image cut or padded with black to width x height, anchored top-left.
RgbImage FitRgbImage(RgbImage image, uint32_t width, uint32_t height);

// The same fit for rows that arrive band by band: each row is cut or padded to
// width, rows beyond height are dropped, and Finish adds the black rows still
// missing. write gets the fitted rows, whole rows at a time.
class RgbRowFitter {
 public:
  using Writer = std::function<void(const uint8_t* bytes, size_t count)>;
  RgbRowFitter(uint32_t width, uint32_t height, Writer write);

  // rows: count rows of sourceWidth pixels.
  void Rows(const uint8_t* rows, uint32_t sourceWidth, uint32_t count);
  void Finish();

 private:
  uint32_t width_, height_;
  uint32_t done_ = 0;
  Writer write_;
  std::vector<uint8_t> row_;  // one fitted row, when rows must be cut or padded
};
