// The lens a camera of our list shoots with, as its focal-length record and
// camera settings describe it.
#pragma once

#include <cstdint>
#include <string>

struct CameraLens {
  float wideMm;         // focal length at the wide end
  bool zoom;            // focal type: 2 zoom, 1 fixed
  uint16_t focalUnits;  // units per millimetre of the recorded focal lengths
};

// For a CIFF model name ("Canon PowerShot G2"); other names get a PowerShot's.
CameraLens LensFor(const std::string& ciffModel);
