// Owner of a block from the C runtime heap (malloc/free). The utilities hand
// out such blocks; release() passes one on to a table that frees it itself.
#pragma once

#include <cstdlib>
#include <memory>

struct FreeDeleter {
  void operator()(void* p) const noexcept { std::free(p); }
};

template <class T>
using HeapPtr = std::unique_ptr<T, FreeDeleter>;
