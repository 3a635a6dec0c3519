// Inner loops of the filtered resampler: weighted sums in 16.16 fixed point,
// rounded and clamped to 0..255. The SSE2 loops give the same bytes as the
// portable ones; FilterRowBgr and FilterColumns pick the build's best.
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

// Per contributor the weight as lo + 128 × hi (lo 0..127), for the SSE2 row
// filter: the 16-bit pair lo, hi.
std::vector<int16_t> SplitRowWeights(const ContributorList& columns);

// One row through the column contributors: 3 channels (blue, green, red) or 1.
// src holds srcWidth pixels and one readable byte past the last; split
// comes from SplitRowWeights (may be empty: portable path); scratch is the
// SSE2 loop's, kept from row to row.
void FilterRowBgr(const uint8_t* src, uint32_t srcWidth, const ContributorList& columns,
                  const std::vector<int16_t>& split, std::vector<int16_t>& scratch, uint8_t* out);
void FilterRowBgrPortable(const uint8_t* src, const ContributorList& columns, uint8_t* out);
void FilterRowGrey(const uint8_t* src, const ContributorList& columns, uint8_t* out);

// out[i] = RoundClamp16(Σ rows[k][i] × weights[k]) for i < bytes; `scratch`
// has room for `bytes` sums.
void FilterColumns(const uint8_t* const* rows, const int32_t* weights, uint32_t n, size_t bytes,
                   int32_t* scratch, uint8_t* out);
void FilterColumnsPortable(const uint8_t* const* rows, const int32_t* weights, uint32_t n,
                           size_t bytes, int32_t* scratch, uint8_t* out);

// The SSE2 loops by name, for comparing them with the portable ones; where
// the build has no SSE2 they are the portable loops.
bool FilterLoopsUseSse2();
void FilterRowBgrSse2(const uint8_t* src, uint32_t srcWidth, const ContributorList& columns,
                      const std::vector<int16_t>& split, std::vector<int16_t>& scratch,
                      uint8_t* out);
void FilterColumnsSse2(const uint8_t* const* rows, const int32_t* weights, uint32_t n, size_t bytes,
                       uint8_t* out);
