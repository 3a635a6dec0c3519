/*
 * Reduces rows of blue-green-red pixels to palette indices in two passes. Count fills the
 * histogram, then ChooseColours cuts its occupied cells into boxes and averages each box into
 * map_, or UsePalette fills map_ directly. Both clear histogram_, because Map reuses that array as
 * a cache holding map index plus one, with 0 for a cell not yet worked out. Counting therefore has
 * to be finished before the colours are set, and the colours set before the first Map.
 */
#include "imagelib/HistogramQuantizer.h"

#include <cstring>

namespace {
inline int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Large errors are damped so that flat areas do not streak.
inline int LimitError(int e) {
  int a = e < 0 ? -e : e;
  // Errors below 16 pass whole, those up to 47 grow at half the rate, and larger ones stop at 32:
  // 10 stays 10, 30 becomes 23, 100 becomes 32.
  int l = a < 16 ? a : (a < 48 ? 16 + (a - 16) / 2 : 32);
  return e < 0 ? -l : l;
}

// Cell width times channel weight: 8x1, 4x3 and 8x2. FillBlock weights its distances by the same
// 1, 3 and 2.
const int kAxisScale[3] = {8, 12, 16};  // blue, green, red
}  // namespace

// errors_ holds two rows of three channels, with a spare pixel at both ends so that Map can spread
// errors past the row's edge without a bounds test.
HistogramQuantizer::HistogramQuantizer(uint32_t width, uint32_t wanted)
    : width_(width),
      wanted_(wanted < kWanted ? wanted : kWanted),
      histogram_(32 * 64 * 32, 0),
      errors_(size_t(width + 2) * 3 * 2, 0) {}

void HistogramQuantizer::Count(const uint8_t* bgr) {
  for (uint32_t x = 0; x < width_; ++x, bgr += 3) {
    uint16_t& cell = histogram_[Cell(bgr[0] >> 3, bgr[1] >> 2, bgr[2] >> 3)];
    // The count saturates, since wrapping to 0 would make a heavily used cell look empty.
    if (cell != 65535) ++cell;
  }
}

// Tightens the box to its occupied cells and refreshes its measures. cells counts occupied cells,
// not pixels, and volume is the squared weighted diagonal, so a box of one cell has volume 0 and
// is not split further. Returns false when the box holds no pixels.
bool HistogramQuantizer::Shrink(Box& box) const {
  // The bounds start inverted, so the first occupied cell sets both ends.
  int lo[3] = {box.hi[0], box.hi[1], box.hi[2]}, hi[3] = {box.lo[0], box.lo[1], box.lo[2]};
  uint32_t cells = 0;
  for (int b = box.lo[0]; b <= box.hi[0]; ++b)
    for (int g = box.lo[1]; g <= box.hi[1]; ++g)
      for (int r = box.lo[2]; r <= box.hi[2]; ++r) {
        if (!histogram_[Cell(b, g, r)]) continue;
        ++cells;
        const int v[3] = {b, g, r};
        for (int a = 0; a < 3; ++a) {
          if (v[a] < lo[a]) lo[a] = v[a];
          if (v[a] > hi[a]) hi[a] = v[a];
        }
      }
  box.cells = cells;
  if (!cells) {
    box.volume = 0;
    return false;
  }
  box.volume = 0;
  for (int a = 0; a < 3; ++a) {
    box.lo[a] = lo[a];
    box.hi[a] = hi[a];
    const int64_t d = int64_t(hi[a] - lo[a]) * kAxisScale[a];
    box.volume += d * d;
  }
  return true;
}

// Cuts the box across its longest weighted axis, green winning ties, then red. The box must have
// been shrunk and have a nonzero volume: both end cells of the axis are then occupied and neither
// half is empty. A range of 10 to 13 becomes 10 to 11 and 12 to 13.
void HistogramQuantizer::Split(Box& box, std::vector<Box>& boxes) const {
  int axis = 1;
  int extent = (box.hi[1] - box.lo[1]) * kAxisScale[1];
  if ((box.hi[2] - box.lo[2]) * kAxisScale[2] > extent) {
    axis = 2;
    extent = (box.hi[2] - box.lo[2]) * kAxisScale[2];
  }
  if ((box.hi[0] - box.lo[0]) * kAxisScale[0] > extent) axis = 0;
  const int middle = (box.lo[axis] + box.hi[axis]) / 2;
  Box added = box;
  box.hi[axis] = middle;
  added.lo[axis] = middle + 1;
  Shrink(box);
  if (Shrink(added)) boxes.push_back(added);
}

DibColour HistogramQuantizer::Mean(const Box& box) const {
  uint64_t total = 0, sum[3] = {0, 0, 0};
  for (int b = box.lo[0]; b <= box.hi[0]; ++b)
    for (int g = box.lo[1]; g <= box.hi[1]; ++g)
      for (int r = box.lo[2]; r <= box.hi[2]; ++r) {
        const uint64_t n = histogram_[Cell(b, g, r)];
        total += n;
        // Cells stand for their centre level, weighted by pixel count: blue cell 3 covers 24 to 31
        // and counts as 28.
        sum[0] += n * uint64_t(b * 8 + 4);
        sum[1] += n * uint64_t(g * 4 + 2);
        sum[2] += n * uint64_t(r * 8 + 4);
      }
  if (!total) return DibColour{0, 0, 0, 0};
  return DibColour{uint8_t((sum[0] + total / 2) / total), uint8_t((sum[1] + total / 2) / total),
                   uint8_t((sum[2] + total / 2) / total), 0};
}

void HistogramQuantizer::ChooseColours() {
  std::vector<Box> boxes;
  Box whole{{0, 0, 0}, {31, 63, 31}, 0, 0};
  if (Shrink(whole)) boxes.push_back(whole);
  while (!boxes.empty() && boxes.size() < wanted_) {
    // The first half of the splits go to the box with most occupied cells, the rest to the widest
    // one. With 236 wanted, the change comes once there are more than 118 boxes.
    const bool byCells = 2 * boxes.size() <= wanted_;
    Box* pick = nullptr;
    for (Box& b : boxes) {
      if (b.volume == 0) continue;
      if (!pick || (byCells ? b.cells > pick->cells : b.volume > pick->volume)) pick = &b;
    }
    if (!pick) break;
    // Split works on a copy because its push_back may reallocate boxes and leave pick dangling;
    // the index at survives that.
    Box picked = *pick;
    const size_t at = size_t(pick - boxes.data());
    Split(picked, boxes);
    boxes[at] = picked;
  }
  map_.clear();
  for (const Box& b : boxes) map_.push_back(Mean(b));
  std::fill(histogram_.begin(), histogram_.end(), 0);
}

void HistogramQuantizer::UsePalette(const DibColour* palette, uint32_t count) {
  map_.assign(palette, palette + (count < kWanted ? count : kWanted));
  std::fill(histogram_.begin(), histogram_.end(), 0);
}

void HistogramQuantizer::FillTable(DibColour* table) const {
  for (size_t i = 0; i < map_.size(); ++i)
    table[i] = DibColour{map_[i].blue, map_[i].green, map_[i].red, 0};
}

// Works out 4x8x4 cells in one go, which is 32 levels along each channel. On equal distances the
// lower index wins.
void HistogramQuantizer::FillBlock(int b0, int g0, int r0) {
  for (int b = b0; b < b0 + 4; ++b)
    for (int g = g0; g < g0 + 8; ++g)
      for (int r = r0; r < r0 + 4; ++r) {
        const int cb = b * 8 + 4, cg = g * 4 + 2, cr = r * 8 + 4;
        uint32_t best = 0;
        int64_t bestDistance = -1;
        for (uint32_t i = 0; i < map_.size(); ++i) {
          const int db = map_[i].blue - cb, dg = 3 * (map_[i].green - cg),
                    dr = 2 * (map_[i].red - cr);
          const int64_t d = int64_t(db) * db + int64_t(dg) * dg + int64_t(dr) * dr;
          if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
          }
        }
        histogram_[Cell(b, g, r)] = uint16_t(best + 1);
      }
}

uint32_t HistogramQuantizer::Nearest(int b, int g, int r) {
  uint16_t& cell = histogram_[Cell(b, g, r)];
  // The masks round down to the block's corner: cell 13, 27, 6 starts at 12, 24, 4. FillBlock does
  // not resize histogram_, so the reference cell stays valid and now holds the result.
  if (!cell) FillBlock(b & ~3, g & ~7, r & ~3);
  return cell - 1u;
}

void HistogramQuantizer::Map(const uint8_t* bgr, uint8_t* out) {
  const size_t rowSize = size_t(width_ + 2) * 3;
  // The two halves of errors_ swap roles with the parity of row_. next is cleared because it still
  // holds errors already used up.
  int16_t* cur = errors_.data() + (row_ % 2) * rowSize;
  int16_t* next = errors_.data() + ((row_ + 1) % 2) * rowSize;
  std::memset(next, 0, rowSize * sizeof(int16_t));
  const int step = forward_ ? 1 : -1;
  int ahead[3] = {0, 0, 0};
  for (uint32_t i = 0; i < width_; ++i) {
    const uint32_t x = forward_ ? i : width_ - 1 - i;
    const uint8_t* pixel = bgr + 3 * size_t(x);
    const ptrdiff_t e = ptrdiff_t(x + 1) * 3;
    int v[3];
    for (int c = 0; c < 3; ++c)
      v[c] = Clamp255(pixel[c] + LimitError((cur[e + c] + ahead[c] + 8) >> 4));
    const uint32_t index = map_.empty() ? 0 : Nearest(v[0] >> 3, v[1] >> 2, v[2] >> 3);
    const uint8_t chosen[3] = {map_.empty() ? uint8_t(0) : map_[index].blue,
                               map_.empty() ? uint8_t(0) : map_[index].green,
                               map_.empty() ? uint8_t(0) : map_[index].red};
    for (int c = 0; c < 3; ++c) {
      const int err = v[c] - chosen[c];
      // The shares are 7 ahead, then 3 behind, 5 below and 1 ahead on the next row, sixteen in
      // all. An error of 5 gives 35, 15, 25 and 5, which is 80 sixteenths. Ahead and behind follow
      // step, so they mirror on rows that run right to left.
      ahead[c] = 7 * err;
      next[e - 3 * step + c] = int16_t(next[e - 3 * step + c] + 3 * err);
      next[e + c] = int16_t(next[e + c] + 5 * err);
      next[e + 3 * step + c] = int16_t(next[e + 3 * step + c] + err);
    }
    out[x] = uint8_t(index);
  }
  forward_ = !forward_;
  ++row_;
}
