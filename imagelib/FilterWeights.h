// Inner loops of the filtered resampler: weighted sums in 16.16 fixed point,
// rounded and clamped to 0..255. The SSE2 loops give the same bytes as the
// portable ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imagelib/ContributorList.h"

// The 16.16 sum of one output value: rounded, then clamped to 0..255.
inline uint8_t RoundClamp16(int32_t sum) {
  const int32_t v = (sum + 32768) >> 16;
  return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// One row through the column contributors: 3 channels (blue, green, red) or
// 1. src holds srcWidth pixels (nothing past them is read); scratch is the
// SSE2 loop's, kept from row to row. FilterRowBgr picks the build's best.
void FilterRowBgr(const uint8_t* src, uint32_t srcWidth, const ContributorList& columns,
                  std::vector<int16_t>& scratch, uint8_t* out);
void FilterRowBgrPortable(const uint8_t* src, const ContributorList& columns, uint8_t* out);
void FilterRowGrey(const uint8_t* src, const ContributorList& columns, uint8_t* out);

// out[i] = RoundClamp16(Σ rows[k][i] × weights[k]) for i < bytes; `scratch`
// has room for `bytes` sums.
void FilterColumnsPortable(const uint8_t* const* rows, const int32_t* weights, uint32_t n,
                           size_t bytes, int32_t* scratch, uint8_t* out);

// The SSE2 loops, for the lists that have pair steps; where the build has
// no SSE2 they are portable loops giving the same bytes.
bool FilterLoopsUseSse2();
void FilterRowBgrSse2(const uint8_t* src, uint32_t srcWidth, const ContributorList& columns,
                      std::vector<int16_t>& scratch, uint8_t* out);
// The same sums over one position's pair steps: pairs[k] holds the first-pass
// rows p, p + 1 of step k (a list's pairStarts) as InterleaveRows lays them
// out, weighed by lanes 8k and 8k + 1 of weights (a list's pairWeights).
// Both 16-byte aligned.
void FilterColumnsSse2(const int16_t* const* pairs, const int16_t* weights, uint32_t steps,
                       size_t bytes, uint8_t* out);

// Two rows as the column loop takes them: a[i], b[i] in lanes 2i, 2i + 1 of
// out (16-byte aligned). Each pair of neighbouring rows is laid out once and
// then serves all the output rows whose steps start on it.
void InterleaveRowsPortable(const uint8_t* a, const uint8_t* b, size_t bytes, int16_t* out);
void InterleaveRowsSse2(const uint8_t* a, const uint8_t* b, size_t bytes, int16_t* out);
