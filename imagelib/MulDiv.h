// Windows' MulDiv: a × b / c in 64 bits, rounded half away from zero; -1 when
// c is 0 or the result leaves 32 bits.
#pragma once

#include <cstdint>

inline int32_t KMulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  int64_t p = int64_t(a) * b;
  bool negative = (p < 0) != (c < 0);
  uint64_t up = p < 0 ? uint64_t(-p) : uint64_t(p);
  uint64_t uc = c < 0 ? uint64_t(-int64_t(c)) : uint64_t(c);
  uint64_t q = (up + uc / 2) / uc;
  if (q > 0x7FFFFFFFu) return -1;
  return negative ? -int32_t(q) : int32_t(q);
}
