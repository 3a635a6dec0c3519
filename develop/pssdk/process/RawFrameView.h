// A raw frame as the developer reads it: one 16-bit value per photosite,
// either whole in memory or a window of rows that a decoder fills as the
// development moves down the frame.
#pragma once

#include <cstddef>
#include <cstdint>

namespace crwprocess {

// Rows decoded on demand. The developer calls Load before each band with the
// frame rows that band may read; Row then serves them until the next Load.
class RawRowSource {
 public:
  virtual ~RawRowSource() = default;
  // [first, end) of the frame; both only ever grow from one call to the next.
  virtual void Load(uint32_t first, uint32_t end) = 0;
  const uint16_t* Row(uint32_t y) const { return rows_ + static_cast<size_t>(y - first_) * width_; }

 protected:
  const uint16_t* rows_ = nullptr;  // frame row first_ onwards
  uint32_t first_ = 0;
  uint32_t width_ = 0;
};

struct RawFrameView {
  const uint16_t* pixels = nullptr;  // rows packed, top to bottom
  size_t count = 0;                  // number of values behind `pixels`
  uint32_t width = 0;
  uint32_t height = 0;
  RawRowSource* source = nullptr;  // when set, rows come from it and pixels is unused

  const uint16_t* row(uint32_t y) const {
    return source ? source->Row(y) : pixels + static_cast<size_t>(y) * width;
  }
};

// How far beyond its band a tile may read (reflected or folded margins
// included); a source's window reaches that far on both sides.
constexpr int kMaxBandReach = 16;

}  // namespace crwprocess
