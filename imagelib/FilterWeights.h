// Inner loops of the filtered resampler: weighted sums in 16.16 fixed point,
// truncated and clamped to 0..255.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imagelib/ContributorList.h"

// One row through the column contributors: 3 channels (blue, green, red) or 1.
void FilterRowBgr(const uint8_t* src, const ContributorList& columns, uint8_t* out);
void FilterRowGrey(const uint8_t* src, const ContributorList& columns, uint8_t* out);

// out[i] = clamp((Σ rows[k][i] × weights[k]) >> 16) for i < bytes; `scratch`
// has room for `bytes` sums.
void FilterColumns(const uint8_t* const* rows, const int32_t* weights, uint32_t n, size_t bytes,
                   int32_t* scratch, uint8_t* out);
