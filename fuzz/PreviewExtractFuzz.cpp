// The CIFF heap walk that cuts the embedded JPEG out of a staged file: any
// bytes as the staged file; what comes out must be a piece of what went in.
#include <cstring>
#include <string>
#include <unistd.h>

#include "fuzz/FuzzTarget.h"
#include "fuzz/ScratchFolder.h"
#include "preview/CiffPreviewExtractor.h"

int FuzzPreviewExtract(const uint8_t* data, size_t size) {
  const std::string input = ScratchFolder() + "/Crw_9999.crw";
  const std::string thumb = ScratchFolder() + "/Crw_9999.thumb.jpg";
  unlink(thumb.c_str());
  if (!WriteWholeFile(input, data, size)) return 0;

  char output[kCiffOutputNameSize];
  std::memset(output, 0x5a, sizeof output);
  int result = ExtractCiffPreview(input.c_str(), output);

  std::string preview;
  bool made = ReadWholeFile(thumb, preview);
  if (result == 0) {
    FUZZ_CHECK(!made);
    for (char c : output) FUZZ_CHECK(c == 0x5a);
    return 0;
  }
  FUZZ_CHECK(result == 1);
  FUZZ_CHECK(size >= 14 && std::memcmp(data + 6, "HEAPCCDR", 8) == 0);
  FUZZ_CHECK((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M'));
  FUZZ_CHECK(thumb == output);
  if (made) {
    FUZZ_CHECK(preview.size() <= size);
    std::string whole(reinterpret_cast<const char*>(data), size);
    FUZZ_CHECK(whole.find(preview) != std::string::npos);
  }
  unlink(thumb.c_str());
  return 0;
}

KORVID_FUZZ_REGISTER(preview_extract, FuzzPreviewExtract)
