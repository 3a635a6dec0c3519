// The SDK's shot property record: how a picture was exposed.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct psShotProps {
  float aperture;      // f-number as marked (5.6), 0 when unknown
  float exposureTime;  // seconds, 0 when unknown
  float isoSpeed;      // 0 when unknown
  float flash;         // 0 without flash, else the guide number (1 if unrecorded)
  // The exposure as taken, exact (5.657, not 5.6); 0 when the file does not say.
  float fNumber;
  float exposureTaken;   // seconds
  float isoSpeedUsed;    // the speed set, or the base speed times the automatic factor
  uint16_t focalLength;  // in focal units, 0 when unknown
  uint16_t focalUnits;   // focal units per millimetre, at least 1
  int16_t whiteBalance;  // the camera's setting (0 automatic), -1 when unknown
  uint16_t reserved;
};
#pragma pack(pop)

static_assert(offsetof(psShotProps, aperture) == 0, "aperture at 0");
static_assert(offsetof(psShotProps, flash) == 12, "flash at 12");
static_assert(offsetof(psShotProps, fNumber) == 16, "f-number at 16");
static_assert(offsetof(psShotProps, exposureTaken) == 20, "exposure at 20");
static_assert(offsetof(psShotProps, isoSpeedUsed) == 24, "speed at 24");
static_assert(offsetof(psShotProps, focalLength) == 28, "focal length at 28");
static_assert(offsetof(psShotProps, whiteBalance) == 32, "white balance at 32");
static_assert(sizeof(psShotProps) == 36, "record size");
