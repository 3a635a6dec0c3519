// The SDK's full-view property record: what one viewable file of a picture is.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct psFullViewProps {
  enum Flags : uint8_t {
    kHasView = 0x01,  // an embedded JPEG view is present
    kRaw = 0x02,      // raw sensor data is present, of a camera it can be developed for
  };
  char model[36];  // camera model, NUL-terminated
  uint16_t width;  // pixels
  uint16_t height;
  int16_t rotation;        // degrees, as the camera recorded it
  uint16_t rotationKnown;  // 1 when the file records the rotation, else 0
  uint16_t xResolution;    // dots per inch
  uint16_t yResolution;
  uint8_t flags;
  uint8_t reserved2[3];
};
#pragma pack(pop)

static_assert(offsetof(psFullViewProps, model) == 0, "model at 0");
static_assert(offsetof(psFullViewProps, width) == 36, "width at 36");
static_assert(offsetof(psFullViewProps, height) == 38, "height at 38");
static_assert(offsetof(psFullViewProps, rotation) == 40, "rotation at 40");
static_assert(offsetof(psFullViewProps, rotationKnown) == 42, "rotation flag at 42");
static_assert(offsetof(psFullViewProps, xResolution) == 44, "X resolution at 44");
static_assert(offsetof(psFullViewProps, yResolution) == 46, "Y resolution at 46");
static_assert(offsetof(psFullViewProps, flags) == 48, "flags at 48");
static_assert(sizeof(psFullViewProps) == 52, "record size");
