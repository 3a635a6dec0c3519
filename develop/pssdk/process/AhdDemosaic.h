// Adaptive homogeneity-directed demosaicing (Hirakawa and Parks, 2005) of one tile:
// green is interpolated along rows and along columns, red and blue follow from the
// colour differences, and each pixel takes the direction whose neighbourhood is more
// homogeneous in CIELab. Interpolating along an edge, never across it, is what keeps
// sharp edges free of zipper patterns. Two refinements: a colour difference is taken
// from one side only when green shows an edge on the other (the homogeneity is still
// judged on the plain means), and two passes of a 3x3 median of the colour
// differences remove the false colours that fine detail leaves.
#pragma once

#include <cstdint>
#include <vector>

#include "develop/pssdk/process/CielabConverter.h"
#include "develop/pssdk/process/DevelopParams.h"

namespace crwprocess {

class AhdDemosaic {
 public:
  // Pixels on each side of a tile that the interpolation reads but does not output.
  static constexpr int kMargin = 7;

  explicit AhdDemosaic(const Matrix3& cameraToSrgb);

  // `cfa`: width x height scaled photosite values, rows packed; pattern[y & 1][x & 1]
  // is the colour at tile (x, y) and must be a Bayer pattern. Writes the inner
  // (width - 2 kMargin) x (height - 2 kMargin) pixels to the planes rgb[0..2].
  void Run(const uint16_t* cfa, int width, int height, const uint8_t pattern[2][2],
           uint16_t* const rgb[3]);

 private:
  struct Direction {
    std::vector<uint16_t> rgb[3];  // planes
    std::vector<int16_t> lab[3];   // planes
  };

  void InterpolateGreen(const uint16_t* cfa, int w, int h, const uint8_t pattern[2][2]);
  void InterpolateRedBlue(const uint16_t* cfa, int w, int h, const uint8_t pattern[2][2],
                          Direction& dir);
  void MeasureHomogeneity(int w, int h);
  void Choose(int w, int h);
  void MedianOfDifferences(int w, int h, uint16_t* const rgb[3]);

  CielabConverter lab_;
  Direction dirs_[2];  // 0: along rows, 1: along columns
  // Homogeneity of direction 0 minus that of direction 1, per pixel.
  std::vector<int8_t> preference_;
  // One row of the own and the other colour from the plain means, for CIELab.
  std::vector<uint16_t> means_[2];
  // The chosen green, and red and blue as differences from it.
  std::vector<uint16_t> green_;
  std::vector<float> difference_[2];
  std::vector<float> median_;
  std::vector<float> savedRows_[2];
};

}  // namespace crwprocess
