// Gradient-directed demosaicing of four-colour (CMYG) mosaics in the manner of
// variable number of gradients (Chang, Cheung and Pang, 1999): each pixel measures
// the change of the picture in eight directions, keeps the directions whose change
// stays under a threshold between the least and the greatest, and takes its
// missing colours as its own value plus the colour differences found along those
// directions only, so it never interpolates across an edge.
// Every 2x2 window of these sensors holds all four colours once; the sums of such
// windows form a luminance that shows no trace of the mosaic, from which the
// gradients come, and each window gives the colour differences at its place.
#pragma once

#include <cstdint>
#include <vector>

namespace crwprocess {

class CmygVngDemosaic {
 public:
  // Pixels on each side of a tile that the interpolation reads but does not output.
  static constexpr int kMargin = 2;

  // `cfa`: width x height scaled photosite values, rows packed; pattern[y & 7][x & 1]
  // is the colour index at tile (x, y), and every 2x2 window holds all four. Writes
  // the inner (width - 2 kMargin) x (height - 2 kMargin) pixels to the planes out[0..3].
  void Run(const uint16_t* cfa, int width, int height, const uint8_t pattern[8][2],
           uint16_t* const out[4]);

 private:
  struct Weights;

  void SumWindows(const uint16_t* cfa, int w, int h, const uint8_t pattern[8][2]);
  void SumChanges(int w, int h);
  void InterpolateRow(const uint16_t* cfa, int w, int y, const uint8_t pattern[8][2],
                      uint16_t* const out[4], int outRow);

  std::vector<float> luma_;  // 2x2 window sums, by the window's top-left photosite
  // The windows' values by colour index, less 32768, so that they fit 16 bits.
  std::vector<int16_t> windows_[4];
  std::vector<unsigned char> scratch_;  // the vector form's buffer for one row
  // Changes between neighbouring windows, summed as SumChanges says.
  std::vector<float> verticalPairs_, horizontalPairs_, fallingBlocks_, risingBlocks_;
  std::vector<float> across_, down_, falling_, rising_;  // single changes of two rows
};

}  // namespace crwprocess
