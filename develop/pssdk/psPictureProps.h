// The SDK's picture property record: when and by whom a picture was taken.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct psPictureProps {
  uint32_t time;        // seconds since 1970-01-01, camera clock
  int32_t zoneSeconds;  // offset of the camera's time zone, 0 when not recorded
  char owner[32];       // NUL-terminated
  char firmware[32];    // NUL-terminated
};
#pragma pack(pop)

static_assert(offsetof(psPictureProps, time) == 0, "time at 0");
static_assert(offsetof(psPictureProps, owner) == 8, "owner at 8");
static_assert(offsetof(psPictureProps, firmware) == 40, "firmware at 40");
static_assert(sizeof(psPictureProps) == 72, "record size");
