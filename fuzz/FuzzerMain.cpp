// libFuzzer's entry for one target; KORVID_FUZZ_ENTRY names its function.
#include "fuzz/FuzzTarget.h"

int KORVID_FUZZ_ENTRY(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return KORVID_FUZZ_ENTRY(data, size);
}

void FuzzCheckFailed(const char* file, int line, const char* what) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  std::abort();
}
