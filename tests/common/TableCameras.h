// The cameras of the table a test runs over, so that a camera added to the
// table is tested with its kind without a change here.
#pragma once

#include <vector>

#include "develop/pssdk/raw/CameraTable.h"

inline std::vector<const CameraModel*> TableCameras(bool (*wanted)(const CameraModel&)) {
  unsigned count = 0;
  const CameraModel* models = CameraModels(&count);
  std::vector<const CameraModel*> out;
  for (unsigned i = 0; i < count; ++i)
    if (wanted(models[i])) out.push_back(&models[i]);
  return out;
}

// Cyan, magenta, yellow and green filters.
inline std::vector<const CameraModel*> FourColourModels() {
  return TableCameras([](const CameraModel& m) { return m.colours == 4; });
}
