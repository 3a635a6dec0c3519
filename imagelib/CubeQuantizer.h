// Maps blue-green-red pixels onto an evenly spaced colour cube: without
// dither, with an 8 × 8 ordered dither, or with serpentine error diffusion.
#pragma once

#include <cstdint>
#include <vector>

#include "imagelib/DibHeader.h"

class CubeQuantizer {
 public:
  // False when fewer than 8 colours (two levels a component) fit.
  bool Init(uint32_t wantedColours, uint32_t width);
  uint32_t colours() const { return levels_[0] * levels_[1] * levels_[2]; }
  uint32_t levels(int component) const { return levels_[component]; }
  void FillTable(DibColour* table) const;

  // One row of width blue-green-red pixels into 8-bit indices; y selects the
  // dither row and the diffusion direction.
  void MapPlain(const uint8_t* bgr, uint8_t* out) const;
  void MapOrdered(const uint8_t* bgr, uint32_t y, uint8_t* out) const;
  void MapDiffused(const uint8_t* bgr, uint32_t y, uint8_t* out);

 private:
  // indexTable for value v (−255..510) of component c.
  uint32_t Index(int c, int v) const { return index_[c][size_t(v + 255)]; }
  int Level(int c, int v) const { return int(index_[c][size_t(v + 255)] / strides_[c]); }

  uint32_t width_ = 0;
  uint32_t levels_[3] = {0, 0, 0};
  uint32_t strides_[3] = {0, 0, 0};
  std::vector<uint8_t> map_[3];
  std::vector<uint16_t> index_[3];
  std::vector<uint8_t> ordered_;  // [cell][component][value]
  std::vector<int16_t> errors_;   // two rows of (width + 2) × 3 sixteenths
};
