// libFuzzer harness: any bytes as a staged .crw file. The extractor reads
// through stdio, so each input goes through a file of this process's own.
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "preview/CiffPreviewExtractor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string base = "/tmp/korvid_ciff_fuzz_" + std::to_string(getpid());
  static const std::string input = base + ".crw";
  static const std::string thumb = base + ".thumb.jpg";
  FILE* f = std::fopen(input.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  char name[kCiffOutputNameSize];
  int result = ExtractCiffPreview(input.c_str(), name);
  if (result != 0 && result != 1) __builtin_trap();
  f = std::fopen(thumb.c_str(), "rb");
  if (f) {
    std::fseek(f, 0, SEEK_END);
    if (std::ftell(f) > long(size)) __builtin_trap();  // only bytes of the input
    std::fclose(f);
    std::remove(thumb.c_str());
  }
  return 0;
}
