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

// Where cameras place their recorded frame: width x height at the centre of
// the developed area, at ((W - width) / 2, (H - height) / 2). A frame larger
// than the area does not fit.
struct CentredFrame {
  CentredFrame(uint32_t areaWidth, uint32_t areaHeight, uint32_t width, uint32_t height);
  bool fits;
  uint32_t left, top;  // 0 when it does not fit
};

// Cuts the centred frame out of rows that arrive band by band, top row first:
// write gets the frame's rows, whole rows at a time. A frame that does not
// fit the source, rows of another width, or fewer rows than the frame needs
// by Finish throw psCException (kPsDevelopFailed): no pixel of the frame is made up.
class RgbFrameCutter {
 public:
  using Writer = std::function<void(const uint8_t* bytes, size_t count)>;
  RgbFrameCutter(uint32_t sourceWidth, uint32_t sourceHeight, uint32_t width, uint32_t height,
                 Writer write);

  // rows: count rows of sourceWidth pixels.
  void Rows(const uint8_t* rows, uint32_t sourceWidth, uint32_t count);
  void Finish();

 private:
  uint32_t sourceWidth_, sourceHeight_, width_, height_;
  uint32_t left_, top_;
  uint32_t seen_ = 0;  // source rows so far
  Writer write_;
};
