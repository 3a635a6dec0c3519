// Chooses colours by median cut over a 5-6-5 histogram of the image and maps
// pixels onto them with serpentine error diffusion. The histogram then caches
// each cell's nearest colour, filled a block of cells at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "imagelib/DibHeader.h"

class HistogramQuantizer {
 public:
  static constexpr uint32_t kWanted = 236;

  explicit HistogramQuantizer(uint32_t width, uint32_t wanted = kWanted);

  // Pass 1: count one row of blue-green-red pixels.
  void Count(const uint8_t* bgr);
  // The colour map from the counted cells, or from a given palette.
  void ChooseColours();
  void UsePalette(const DibColour* palette, uint32_t count);
  uint32_t colours() const { return uint32_t(map_.size()); }
  void FillTable(DibColour* table) const;

  // Pass 2: one row into indices; rows must come in order from the first.
  void Map(const uint8_t* bgr, uint8_t* out);

 private:
  struct Box {
    int lo[3], hi[3];  // cell ranges: blue 0..31, green 0..63, red 0..31
    int64_t volume;
    uint32_t cells;
  };
  static size_t Cell(int b, int g, int r) { return (size_t(b) * 64 + size_t(g)) * 32 + size_t(r); }
  bool Shrink(Box& box) const;
  void Split(Box& box, std::vector<Box>& boxes) const;
  DibColour Mean(const Box& box) const;
  void FillBlock(int b, int g, int r);
  uint32_t Nearest(int b, int g, int r);

  uint32_t width_, wanted_;
  std::vector<uint16_t> histogram_;
  std::vector<DibColour> map_;
  std::vector<int16_t> errors_;
  bool forward_ = true;
  uint32_t row_ = 0;
};
