// How each camera of the table shapes its CRW container, beyond the raw
// layout of the camera table: the frame it records, where it keeps its
// as-shot levels and how it names its file. Facts and sources per model:
// the "Recorded frame" section of develop/pssdk/raw/CAMERAS.md.
#pragma once

#include <cstdint>
#include <string>

enum class LevelsRecord {
  ColorBalance,     // 0x10A9: a table of R G G B sets, one per preset
  ColorInfo2Older,  // 0x102C, older layout (G1, Pro90 IS)
  ColorInfo2Newer,  // 0x102C, newer layout (G2, S30, S40)
};

struct CameraShape {
  const char* name;  // display name of the camera table
  // The picture size the camera records in its image properties (0x1810):
  // the size of its own largest JPEG. The raw data keeps the sensor's size.
  uint32_t recordedWidth, recordedHeight;
  LevelsRecord levels;
  const char* sensorKind;  // "CCD" or "CMOS", in the file-type texts
};

// The camera's shape, or a neutral one (its developed area recorded, levels
// in a colour balance table) for a model the table does not list.
CameraShape ShapeFor(const std::string& displayName, uint32_t developedWidth, uint32_t developedHeight);
