#include "imagelib/Resampler.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "imagelib/ContributorList.h"
#include "imagelib/FilterWeights.h"
#include "imagelib/MulDiv.h"
#include "imagelib/RowExpander.h"

void FillGreyRamp(DibColour* table) {
  for (int i = 0; i < 256; ++i) table[i] = DibColour{uint8_t(i), uint8_t(i), uint8_t(i), 0};
}

std::unique_ptr<Dib> Resample(const Dib& source, uint32_t width, uint32_t height, int filter,
                              ProgressFn progress, void* context, DibMaker make) {
  if (source.empty() || width == 0 || height == 0) return nullptr;
  if (width > 0x7FFFFFFF || height > 0x7FFFFFFF) return nullptr;
  const bool grey = source.IsGreyPalette();
  const uint16_t bits = grey ? 8 : 24;
  if (uint64_t(width) * height * (bits / 8) > 2147483647u) return nullptr;
  const FilterKernel* kernel = GetFilterKernel(filter);
  if (!kernel || source.header()->biCompression != kDibRgb) return nullptr;
  int32_t signedHeight = source.header()->biHeight < 0 ? -int32_t(height) : int32_t(height);
  const uint32_t colours = grey ? 256 : 0;
  std::unique_ptr<Dib> output = make ? make(int32_t(width), signedHeight, bits, colours)
                                     : Dib::Create(int32_t(width), signedHeight, bits, colours);
  if (!output) return nullptr;
  if (grey) FillGreyRamp(output->colours());
  if (!ZoomFiltered(source, *output, *kernel, progress, context)) return nullptr;
  return output;
}

namespace {
// Progress in units of W per first-pass row and per second-pass row.
class ZoomProgress {
 public:
  ZoomProgress(ProgressFn fn, void* context, uint64_t total)
      : fn_(fn), context_(context), total_(total) {}
  // False when the callback cancels.
  bool Report(uint64_t unitsBefore) {
    if (!fn_) return true;
    int percent = int(unitsBefore * 100 / total_ + ((unitsBefore * 100 % total_) * 2 >= total_));
    if (percent == last_) return true;
    last_ = percent;
    return fn_(context_, percent, 100) != 0;
  }

 private:
  ProgressFn fn_;
  void* context_;
  uint64_t total_;
  int last_ = -1;
};
}  // namespace

namespace {
// First-pass rows, each made when a second-pass row first needs it. A row
// lives in slot (row mod slots): one list's rows span fewer rows than the
// list has entries, so with that many slots they never share a slot, and
// the few rows a window needs stay in the cache.
class FirstPassRows {
 public:
  bool Init(size_t stride, uint32_t slots) {
    if (stride > SIZE_MAX / slots) return false;
    rows_.reset(new (std::nothrow) uint8_t[stride * slots]);
    if (!rows_) return false;
    try {
      held_.assign(slots, kNone);
    } catch (const std::bad_alloc&) {
      return false;
    }
    stride_ = stride;
    slots_ = slots;
    return true;
  }
  bool Holds(uint32_t row) const { return held_[row % slots_] == row; }
  // The slot for row, from now on holding it.
  uint8_t* Take(uint32_t row) {
    held_[row % slots_] = row;
    return rows_.get() + stride_ * (row % slots_);
  }
  const uint8_t* Get(uint32_t row) const { return rows_.get() + stride_ * (row % slots_); }

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFF;
  std::unique_ptr<uint8_t[]> rows_;
  std::vector<uint32_t> held_;
  size_t stride_ = 0;
  uint32_t slots_ = 1;
};

// The pairs of neighbouring first-pass rows p, p + 1 (p from -1) that the
// second pass's steps start on, each laid out once for the column loop. A
// pair lives in slot (p + 1) mod slots; one position's steps span at most
// one more pair than it has contributors.
class RowPairs {
 public:
  bool Init(size_t bytes, uint32_t slots) {
    stride_ = (2 * bytes + 7) / 8 * 8;  // 16-byte slots
    try {
      lanes_.resize(stride_ * slots + 8);
      held_.assign(slots, kNone);
    } catch (const std::bad_alloc&) {
      return false;
    }
    slots_ = slots;
    return true;
  }
  bool Holds(int32_t p) const { return held_[Slot(p)] == p; }
  // The slot for pair p, from now on holding it.
  int16_t* Take(int32_t p) {
    held_[Slot(p)] = p;
    return Get(p);
  }
  int16_t* Get(int32_t p) { return AlignedLanes(lanes_.data()) + stride_ * Slot(p); }

 private:
  static constexpr int32_t kNone = -2;
  uint32_t Slot(int32_t p) const { return uint32_t(p + 1) % slots_; }
  std::vector<int16_t> lanes_;
  std::vector<int32_t> held_;
  size_t stride_ = 0;
  uint32_t slots_ = 1;
};

uint32_t LongestList(const ContributorList& list) {
  uint32_t longest = 1;
  for (uint32_t i = 0; i < list.size(); ++i)
    if (list.count(i) > longest) longest = list.count(i);
  return longest;
}
}  // namespace

bool ZoomFiltered(const Dib& source, Dib& output, const FilterKernel& kernel, ProgressFn progress,
                  void* context) {
  const uint32_t srcW = source.width(), srcH = source.height();
  const uint32_t dstW = output.width(), dstH = output.height();
  const bool grey = output.bitCount() == 8;
  const int ch = grey ? 1 : 3;
  if (srcW == 0 || srcH == 0 || dstW == 0 || dstH == 0) return false;
  RowExpander expander(source, grey, RowExpander::From555::Shift);
  if (!expander.supported()) return false;

  const std::shared_ptr<const ContributorList> columnList =
      SharedContributorList(kernel, srcW, dstW);
  const std::shared_ptr<const ContributorList> rowList = SharedContributorList(kernel, srcH, dstH);
  if (!columnList || !rowList) return false;
  const ContributorList& columns = *columnList;
  const ContributorList& rows = *rowList;

  const size_t interStride = size_t(dstW) * size_t(ch);
  // 24-bit rows are already in the expanded form: the first pass reads them in place.
  const bool inPlace = !grey && source.bitCount() == 24;
  const bool pairSteps = FilterLoopsUseSse2() && rows.steps() != 0;
  std::vector<uint8_t> expanded;
  std::vector<int32_t> accumulators;
  std::vector<int16_t> pairs;
  std::vector<const uint8_t*> sourceRows;
  std::vector<int32_t> weights;
  std::vector<const int16_t*> stepRows;
  std::vector<uint8_t> zeros;
  RowPairs rowPairs;
  // With a callback the first pass runs whole before the second, so that
  // the percentages come as the two passes' row counts say. Two more rows
  // than a list's longest keep the rows of a position's pairs, which may
  // reach one past its contributors at either end.
  const uint32_t longest = LongestList(rows);
  const uint32_t slots = progress || longest + 2 >= srcH ? srcH : longest + 2;
  FirstPassRows inter;
  if (!inter.Init(interStride, slots)) return false;
  try {
    if (!inPlace) expanded.resize(size_t(srcW) * size_t(ch));
    if (!grey) pairs.resize((size_t(srcW) + 2) * 8);
    if (pairSteps) {
      if (!rowPairs.Init(interStride, longest + 2)) return false;
      stepRows.resize(rows.steps());
      zeros.assign(interStride, 0);
    } else {
      accumulators.resize(interStride);
      sourceRows.resize(longest);
      weights.resize(longest);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  ZoomProgress report(progress, context, uint64_t(dstW) * (uint64_t(srcH) + dstH));
  auto firstPass = [&](uint32_t y) {
    const uint8_t* in = source.row(y);
    if (!inPlace) {
      if (!expander.Expand(y, expanded.data())) return false;
      in = expanded.data();
    }
    uint8_t* out = inter.Take(y);
    if (grey)
      FilterRowGrey(in, columns, out);
    else
      FilterRowBgr(in, srcW, columns, pairs, out);
    return true;
  };
  if (progress)
    for (uint32_t y = 0; y < srcH; ++y) {
      if (!firstPass(y)) return false;
      if (!report.Report(uint64_t(y) * dstW)) return false;
    }

  const uint32_t steps = rows.steps();
  // First-pass row r, made when missing; the zero row outside 0..srcH - 1.
  const auto held = [&](int32_t r) -> const uint8_t* {
    if (r < 0 || uint32_t(r) >= srcH) return zeros.data();
    if (!inter.Holds(uint32_t(r)) && !firstPass(uint32_t(r))) return nullptr;
    return inter.Get(uint32_t(r));
  };
  for (uint32_t y = 0; y < dstH; ++y) {
    if (pairSteps) {
      const int32_t* starts = rows.pairStarts(y);
      for (uint32_t k = 0; k < steps; ++k) {
        const int32_t p = starts[k];
        if (!rowPairs.Holds(p)) {
          const uint8_t* a = held(p);
          const uint8_t* b = a ? held(p + 1) : nullptr;
          if (!b) return false;
          InterleaveRowsSse2(a, b, interStride, rowPairs.Take(p));
        }
        stepRows[k] = rowPairs.Get(p);
      }
      FilterColumnsSse2(stepRows.data(), rows.pairWeights(y), steps, interStride, output.row(y));
    } else {
      const Contributor* c = rows.begin(y);
      const uint32_t n = rows.count(y);
      for (uint32_t k = 0; k < n; ++k)
        if (!inter.Holds(uint32_t(c[k].index)) && !firstPass(uint32_t(c[k].index))) return false;
      for (uint32_t k = 0; k < n; ++k) {
        sourceRows[k] = inter.Get(uint32_t(c[k].index));
        weights[k] = c[k].weight;
      }
      FilterColumnsPortable(sourceRows.data(), weights.data(), n, interStride, accumulators.data(),
                            output.row(y));
    }
    std::memset(output.row(y) + interStride, 0, output.stride() - interStride);
    if (!report.Report(uint64_t(dstW) * srcH + uint64_t(y) * dstW)) return false;
  }
  return true;
}
