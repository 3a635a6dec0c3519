// A deterministic picture with known content for round trips through raw data:
// colour patches (ColorChecker-like), smooth gradients, fine lines, sharp edges and
// text-like detail, at any size. The regions say where each kind of content is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace crwprocess {

struct SceneRegion {
  std::string name;
  uint32_t left, top, width, height;
  bool smooth;  // no detail finer than a few pixels
};

struct SyntheticScene {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgb;  // 8-bit sRGB, R,G,B, rows top to bottom, no padding
  std::vector<SceneRegion> regions;
};

SyntheticScene MakeSyntheticScene(uint32_t width, uint32_t height);

}  // namespace crwprocess
