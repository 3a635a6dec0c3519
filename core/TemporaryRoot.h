#pragma once

#include <cstddef>

// "<system temporary path>\Korvid" without a doubled backslash; false when
// the temporary path cannot be had or the result does not fit.
bool KorvidTemporaryRoot(char* out, size_t size);
