// Adaptive homogeneity-directed demosaicing (Hirakawa and Parks, 2005): green is
// interpolated along rows and along columns, red and blue follow from the colour
// differences, and each pixel takes the direction whose neighbourhood is more
// homogeneous in CIELab. Interpolating along an edge, never across it, is what keeps
// sharp edges free of zipper patterns. Two refinements: a colour difference is taken
// from one side only when green shows an edge on the other (the homogeneity is still
// judged on the plain means), and two passes of a 3x3 median of the colour
// differences remove the false colours that fine detail leaves.
//
// The picture goes through row by row: each stage keeps only the few rows the next
// one still reads, so that nothing is computed twice and the rows stay in the cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "develop/pssdk/process/CielabConverter.h"
#include "develop/pssdk/process/DevelopParams.h"

namespace crwprocess {

class AhdDemosaic {
 public:
  // Pixels on each side of the picture that the interpolation reads but does not output.
  static constexpr int kMargin = 7;

  explicit AhdDemosaic(const Matrix3& cameraToSrgb);

  // Begins a picture of `width` photosites a row, margins included; pattern[y & 1][x & 1]
  // is the colour at (x, y), counted from the first row to come, and must be a Bayer
  // pattern. Width above 2 kMargin.
  void Start(int width, const uint8_t pattern[2][2]);
  // Where the picture's next row of scaled photosite values goes (width of them).
  uint16_t* NextRow() { return cfa_.Row(pushed_); }
  // Takes that row. True when it completes an output row, the one 2 kMargin rows above
  // it: width - 2 kMargin pixels from column kMargin, in Output() until the next Push.
  bool Push();
  // Plane `colour` of the last completed output row.
  const uint16_t* Output(uint8_t colour) const { return output_[colour]; }

 private:
  // The last kRows (a power of two) rows of a stage, row y in slot y mod kRows,
  // padded on both sides for vector loads that reach past the row's ends.
  template <typename T, int kRows>
  class Rows {
   public:
    void Resize(int width) {
      stride_ = static_cast<size_t>(width) + 2 * kPad;
      values_.assign(stride_ * kRows, T());
    }
    T* Row(int y) { return values_.data() + static_cast<size_t>(y & (kRows - 1)) * stride_ + kPad; }

   private:
    static constexpr size_t kPad = 16;
    size_t stride_ = 0;
    std::vector<T> values_;
  };
  // Enough for every stage: none reads more than the three rows around its own, and
  // the direction planes are chosen from two rows behind the newest.
  static constexpr int kStageRows = 4;

  struct Direction {
    Rows<uint16_t, kStageRows> rgb[3];
    Rows<int16_t, kStageRows> lab[3];
  };

  // The stages, each for one row y of the picture.
  void InterpolateGreen(int y);
  void InterpolateRedBlue(int y, Direction& dir);
  void MeasureHomogeneity(int y);
  void Choose(int y);
  void FirstMedian(int y);
  void SecondMedian(int y);

  CielabConverter lab_;
  int width_ = 0;
  int pushed_ = 0;  // rows taken so far
  uint8_t pattern_[2][2] = {};
  Rows<uint16_t, 8> cfa_;  // green reads two rows either side, red and blue one more back
  Direction dirs_[2];      // 0: along rows, 1: along columns
  // Homogeneity of direction 0 minus that of direction 1, per pixel.
  Rows<int8_t, kStageRows> preference_;
  // One row of the own and the other colour from the plain means, for CIELab.
  std::vector<uint16_t> means_[2];
  // The chosen green, and red and blue as differences from it, before and after
  // the first median.
  Rows<uint16_t, kStageRows> green_;
  Rows<float, kStageRows> difference_[2];
  Rows<float, kStageRows> filtered_[2];
  std::vector<float> median_;
  std::vector<uint16_t> red_, blue_;
  const uint16_t* output_[3] = {};
};

}  // namespace crwprocess
