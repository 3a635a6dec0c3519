// One file through the real plug-in as a host drives it: open, image and
// page information, metadata, a full-size decode (development road) and a
// half-size decode (the preview road where the file and mode allow it),
// close; with digests of what came back, so that runs can be compared.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/common/KorvidModule.h"

struct Sample {
  std::string name;
  std::vector<uint8_t> bytes;
  uint32_t width, height;
  bool preview;  // carries a JPEG preview of half the size: the half-size decode takes the preview
                 // road
};

// Distinct small files: sizes, byte orders, with and without preview, texts.
std::vector<Sample> Samples();

// What one file gave: digests of the two bitmaps and of the metadata list.
struct Outcome {
  std::string failure;  // empty when every call did what it should
  uint64_t full = 0, half = 0, metadata = 0;
  bool operator==(const Outcome& o) const {
    return failure == o.failure && full == o.full && half == o.half && metadata == o.metadata;
  }
  std::string Text() const;
  static Outcome FromText(const std::string& line);
};

uint64_t Fnv(const void* data, size_t size, uint64_t h = 1469598103934665603ull);
uint64_t MetadataDigest(IdpMetadataItem* list);

Outcome RunOne(KorvidModule& korvid, const Sample& sample);
