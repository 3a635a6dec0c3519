// What a CRW file says about its picture, read from its CIFF records.
// Views point into the caller's file bytes, which must outlive this record.
#pragma once

#include <cstdint>
#include <string>

#include "util/ByteView.h"

class CiffDocument;

struct CrwSensorArea {
  uint16_t width = 0, height = 0;                     // whole sensor read-out
  uint16_t left = 0, top = 0, right = 0, bottom = 0;  // image area, inclusive
};

struct CrwProperties {
  ByteView::Order order = ByteView::Order::Little;
  std::string make, model, owner, firmware;

  bool hasTime = false;
  uint32_t time = 0;        // seconds since 1970-01-01, camera clock
  int32_t zoneSeconds = 0;  // valid when hasZone
  bool hasZone = false;

  uint32_t width = 0, height = 0;  // picture size (0x1810)
  float pixelAspect = 1;
  int32_t rotation = 0;
  bool hasRotation = false;

  // Files carry no resolution; 180 dpi is what Canon's cameras record in
  // their JPEG files, so it stands in here.
  uint16_t xResolution = 180, yResolution = 180;

  float aperture = 0;      // f-number, 0 when unknown
  float exposureTime = 0;  // seconds, 0 when unknown
  float isoSpeed = 0;      // the base speed
  // The exposure as taken, exact, as the shot record and camera settings
  // hold it; 0 when the file does not say (no fall-back on the targets).
  float fNumber = 0;             // 2^(Av/2)
  float actualExposureTime = 0;  // seconds
  float usedIsoSpeed = 0;        // the speed set, or base speed times the automatic factor

  uint16_t focalLength = 0;  // in focal units, 0 when unknown
  uint16_t focalUnits = 1;   // focal units per millimetre, 1 when not recorded

  bool hasWhiteBalanceMode = false;
  int16_t whiteBalanceMode = 0;  // the camera's setting, 0 automatic
  bool flashFired = false;
  float flashGuideNumber = 0;

  bool hasWhiteBalance = false;
  uint16_t whiteBalance[4] = {0, 0, 0, 0};  // as shot, R G G B

  bool hasSensor = false;
  CrwSensorArea sensor;
  bool hasDecoderTable = false;
  uint32_t decoderTable = 0;

  ByteView raw;   // 0x2005 data, empty when absent or left in the file
  ByteView jpeg;  // 0x2007 data, empty when absent
  // Where the 0x2005 data lies in a file read without it; length 0 otherwise.
  uint64_t rawFileOffset = 0;
  uint32_t rawFileLength = 0;
  bool hasRaw() const { return !raw.empty() || rawFileLength; }
  size_t rawSize() const { return raw.empty() ? rawFileLength : raw.size(); }
  bool hasJpeg() const { return !jpeg.empty(); }
};

// Parses the container; throws psCException when it is malformed.
// Records shorter than their fields leave those fields at their defaults.
CrwProperties ReadCrwProperties(ByteView file);
// The same from a parsed document, whose bytes the views then point into.
CrwProperties ReadCrwProperties(const CiffDocument& doc);

// The flash value of the SDK's shot record: 0 without flash, else the guide
// number, or 1 when the camera did not record one.
float FlashValue(const CrwProperties& props);
