// Where a developer hands its output band by band, so that the caller can
// store the rows in its own layout while the next band is developed.
#pragma once

#include <cstdint>
#include <functional>

namespace crwprocess {

// rows: count rows of R, G, B (width x 3 bytes each, no padding) starting at
// picture row first; valid during the call only. Bands come top to bottom.
// An exception it throws ends the development and propagates out of Develop.
using BandSink = std::function<void(const uint8_t* rows, int first, int count)>;

}  // namespace crwprocess
