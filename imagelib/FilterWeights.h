// Inner loops of the filtered resampler: weighted sums in 16.16 fixed point,
// truncated and clamped to 0..255.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imagelib/ContributorList.h"

#include <vector>

// Per contributor the weight as lo + 128 × hi (lo 0..127), laid out for the
// SSE2 row filter: eight 16-bit lanes lo, hi, lo, hi, lo, hi, 0, 0.
std::vector<int16_t> SplitRowWeights(const ContributorList& columns);

// One row through the column contributors: 3 channels (blue, green, red) or 1.
// src must have one readable byte past its last pixel; split comes from
// SplitRowWeights (may be empty: scalar path).
void FilterRowBgr(const uint8_t* src, const ContributorList& columns,
                  const std::vector<int16_t>& split, uint8_t* out);
void FilterRowGrey(const uint8_t* src, const ContributorList& columns, uint8_t* out);

// out[i] = clamp((Σ rows[k][i] × weights[k]) >> 16) for i < bytes; `scratch`
// has room for `bytes` sums.
void FilterColumns(const uint8_t* const* rows, const int32_t* weights, uint32_t n, size_t bytes,
                   int32_t* scratch, uint8_t* out);
