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
};
#pragma pack(pop)

static_assert(offsetof(psShotProps, aperture) == 0, "aperture at 0");
static_assert(offsetof(psShotProps, flash) == 12, "flash at 12");
static_assert(sizeof(psShotProps) == 16, "record size");
