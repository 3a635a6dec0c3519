// Channel mappings for one gamma value, for 8-bit channels and 5-bit (5-5-5) channels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imagelib/DibHeader.h"

class GammaTable {
 public:
  GammaTable();

  // 0 means 1.0; an unchanged value keeps the tables.
  void SetGamma(double gamma);
  double gamma() const { return gamma_; }
  uint8_t map8(uint8_t v) const { return table8_[v]; }
  uint16_t map5(uint32_t v) const { return table5_[v & 31]; }

  // Source and destination may be the same buffer.
  void ApplyRgb24(const uint8_t* src, uint8_t* dst, size_t pixels) const;
  void ApplyRgb555(const uint16_t* src, uint16_t* dst, size_t pixels) const;
  void ApplyColours(DibColour* entries, size_t count) const;

 private:
  void Build();

  double gamma_ = 1.0;
  uint8_t table8_[256];
  uint16_t table5_[32];
};
