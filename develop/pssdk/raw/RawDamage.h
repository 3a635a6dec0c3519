// Rows of a decoded raw frame that cannot be trusted. Damaged raw data still
// decodes to a whole frame (values held to the sensor's range); these flags
// say which rows hold what the camera recorded and which do not.
#pragma once

#include <cstdint>
#include <vector>

class RawDamage {
 public:
  RawDamage() = default;
  explicit RawDamage(uint32_t height) : height_(height) {}

  void markRows(uint32_t from, uint32_t to) {
    if (to > height_) to = height_;
    if (from >= to) return;
    if (bad_.empty()) bad_.assign(height_, 0);
    for (uint32_t r = from; r < to; ++r) bad_[r] = 1;
  }
  void markRow(uint32_t row) { markRows(row, row + 1); }

  bool any() const { return !bad_.empty(); }
  bool isBad(uint32_t row) const { return !bad_.empty() && row < height_ && bad_[row]; }
  uint32_t height() const { return height_; }
  // height() when every row is sound.
  uint32_t firstBadRow() const {
    for (uint32_t r = 0; r < bad_.size(); ++r)
      if (bad_[r]) return r;
    return height_;
  }
  uint32_t badRowCount() const {
    uint32_t n = 0;
    for (uint8_t b : bad_) n += b;
    return n;
  }

 private:
  uint32_t height_ = 0;
  std::vector<uint8_t> bad_;  // empty while every row is sound
};
