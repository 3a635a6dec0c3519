/*
 * Finds the recorded frame, levels record and sensor kind for a camera by its display name in a
 * fixed table. A model the table does not hold gets a shape built from the caller's developed
 * size, so a lookup does not fail.
 */
#include "tools/crwgen/CameraShape.h"

namespace {

using L = LevelsRecord;

// Recorded sizes: each camera's largest JPEG (makers' specifications and
// reviews). The A5 records 1024 x 768 in square pixels, wider than the 960
// photosites of its developed area.
const CameraShape kShapes[] = {
    {"PowerShot A5", 1024, 768, L::ColorBalance, "CCD"},
    {"PowerShot A50", 1280, 960, L::ColorBalance, "CCD"},
    {"PowerShot A10", 1280, 960, L::ColorBalance, "CCD"},
    {"PowerShot A20", 1600, 1200, L::ColorBalance, "CCD"},
    {"PowerShot S10", 1600, 1200, L::ColorBalance, "CCD"},
    {"PowerShot S20", 2048, 1536, L::ColorBalance, "CCD"},
    {"PowerShot S30", 2048, 1536, L::ColorInfo2Newer, "CCD"},
    {"PowerShot S40", 2272, 1704, L::ColorInfo2Newer, "CCD"},
    {"PowerShot S100", 1600, 1200, L::ColorBalance, "CCD"},
    {"PowerShot S110", 1600, 1200, L::ColorBalance, "CCD"},
    {"PowerShot S300", 1600, 1200, L::ColorBalance, "CCD"},
    {"PowerShot G1", 2048, 1536, L::ColorInfo2Older, "CCD"},
    {"PowerShot G2", 2272, 1704, L::ColorInfo2Newer, "CCD"},
    {"PowerShot Pro70", 1536, 1024, L::ColorBalance, "CCD"},
    {"PowerShot Pro90 IS", 1856, 1392, L::ColorInfo2Older, "CCD"},
    {"EOS D30", 2160, 1440, L::ColorBalance, "CMOS"},
};

}  // namespace

// The match is exact and case-sensitive against names without a maker's prefix: "PowerShot G2"
// finds 2272 x 1704, while "Canon PowerShot G2" gets the neutral shape.
CameraShape ShapeFor(const std::string& displayName, uint32_t developedWidth, uint32_t developedHeight) {
  for (const CameraShape& s : kShapes)
    if (displayName == s.name) return s;
  // The developed size is used only here; a listed camera ignores it.
  return {"", developedWidth, developedHeight, L::ColorBalance, "CCD"};
}
