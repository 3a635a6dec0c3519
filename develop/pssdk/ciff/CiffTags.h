// Record types of the CIFF container that this SDK reads or writes.
// Values from the public descriptions of Canon's CIFF format and maker notes.
#pragma once

#include <cstdint>

namespace ciff {

// Bit 14: the eight bytes after the type hold the data itself.
constexpr uint16_t kInRecordBit = 0x4000;
// Storage bits 14-15 aside, the rest names the record.
constexpr uint16_t kIdMask = 0x3FFF;

enum Tag : uint16_t {
  kFileDescription = 0x0805,       // text, in 0x2804
  kMakeModel = 0x080A,             // "Canon\0<model>\0"
  kFirmware = 0x080B,              // text
  kOwner = 0x0810,                 // text
  kImageType = 0x0815,             // text
  kTargetImageType = 0x100A,       // u16
  kShutterReleaseMethod = 0x1010,  // u16
  kFocalLength = 0x1029,           // u16 type, u16 length in focal units, u16 plane width, height
  kShotInfo = 0x102A,              // i16 array
  kColourInfo2 = 0x102C,           // PowerShot G1/G2/S30/S40/Pro90 colour data
  kCameraSettings = 0x102D,        // i16 array
  kSensorInfo = 0x1031,            // i16 array
  kColourBalance = 0x10A9,         // i16 array: count, then RGGB sets
  kImageFormat = 0x1803,           // u32 format (0x20001 for CRW), f32 compression ratio
  kRecordId = 0x1804,              // u32
  kTimeStamp = 0x180E,             // u32 time, i32 zone seconds, u32 zone info
  kImageInfo = 0x1810,             // u32 w, u32 h, f32 aspect, i32 rotation, u32 bits...
  kFlashInfo = 0x1813,             // f32 guide number, f32 threshold
  kMeasuredEv = 0x1814,            // f32
  kFileNumber = 0x1817,            // u32
  kExposureInfo = 0x1818,          // f32 exposure compensation, Tv, Av (APEX)
  kDecoderTable = 0x1835,          // u32 table, u32, u32 offset, u32 length
  kRawData = 0x2005,
  kJpeg = 0x2007,
  kImageDescription = 0x2804,
  kCameraObject = 0x2807,
  kShootingRecord = 0x3002,
  kMeasuredInfo = 0x3003,
  kCameraSpecification = 0x3004,
  kImageProps = 0x300A,
  kExifInformation = 0x300B,
};

inline bool IsInRecord(uint16_t type) { return (type & kInRecordBit) != 0; }

// Types 0x28xx and 0x30xx hold a heap of their own.
inline bool IsSubHeap(uint16_t type) {
  uint16_t high = type >> 8;
  return !IsInRecord(type) && (high == 0x28 || high == 0x30);
}

// Camera-written index positions inside the i16 array records.
namespace shot {
constexpr int kBaseIso = 2, kTargetAperture = 4, kExposureTime = 5, kWhiteBalance = 7,
              kFlashGuide = 13, kFNumber = 21, kCount = 30;
// The speed's automatic factor and the exposure as taken (kExposureTime is
// the target).
constexpr int kAutoIso = 1, kActualExposureTime = 22;
}  // namespace shot
namespace settings {
constexpr int kFlashMode = 4, kFlashActivity = 28, kCount = 46;
constexpr int kCameraIso = 16, kFocalUnits = 25;
}  // namespace settings
namespace focal {
constexpr int kType = 0, kLength = 1, kPlaneWidth = 2, kPlaneHeight = 3, kCount = 4;
}
namespace sensor {
constexpr int kWidth = 1, kHeight = 2, kLeft = 5, kTop = 6, kRight = 7, kBottom = 8, kCount = 17;
}

}  // namespace ciff
