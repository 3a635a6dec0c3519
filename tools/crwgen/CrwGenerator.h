// Writes CRW files laid out as Canon's cameras wrote them: the raw record
// first in the root heap, the embedded JPEG, and the image-property heap
// (0x300A) with the cameras' nesting of sub-heaps (image description 0x2804,
// camera object 0x2807 holding the camera specification 0x3004, shooting
// record 0x3002, measured information 0x3003, EXIF information 0x300B).
// Used by the crwgen tool and, in memory, by the tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "util/ByteView.h"

struct CameraModel;

struct CrwSpec {
  // A model of the camera table (with or without "Canon "), or any other
  // name: an unknown camera gets a generic raw layout of width x height.
  std::string model = "Canon PowerShot G2";
  ByteView::Order order = ByteView::Order::Little;
  std::string owner = "Korvid Test";
  std::string firmware = "Firmware Version 1.00";
  uint32_t time = 1041422400;  // 2003-01-01 12:00:00 UTC
  bool writeZone = true;
  int32_t zoneSeconds = 3600;
  float aperture = 5.6f;  // f-number
  float exposureTime = 1.0f / 125;
  int iso = 100;             // the base speed
  int autoIsoPercent = 100;  // the camera's automatic factor on it; 100: speed set by hand
  float focalLength = 0;     // mm; 0 = the lens's wide end
  int rotation = 0;          // degrees the camera recorded the picture as turned
  int whiteBalanceMode = 0;  // the camera's setting: 0 auto, 1 daylight, 2 cloudy, ...
  // Records written shorter than the camera writes them, as damaged files
  // have them: record type (0x102A ...) and the bytes kept.
  std::vector<std::pair<uint16_t, size_t>> cutRecords;
  bool flash = false;
  float flashGuideNumber = 14;  // written when the flash fired
  // Recorded picture size (0x1810); 0 = what the camera records (640 x 480
  // for an unknown camera). A known camera's raw data keeps the sensor's
  // size, and its developed area shows the recorded frame at its centre.
  uint32_t width = 0, height = 0;
  bool withRaw = true;
  bool withJpeg = true;
  uint32_t jpegDivisor = 4;  // the embedded JPEG is this much smaller per side
  int huffmanTable = -1;     // -1: the camera's own
  int flatLevel = -1;        // 0..255: the picture is this one grey throughout; -1: the scene
  uint16_t whiteBalance[4] = {0, 0, 0, 0};  // as shot, R G G B; 0 = from the camera table
  bool withLevels = true;                   // false: no as-shot white balance record at all
};

// Throws std::invalid_argument for impossible parameters.
std::vector<uint8_t> GenerateCrw(const CrwSpec& spec);

// "PowerShot G2" -> "PowerShot_G2.crw".
std::string SampleFileName(const std::string& modelName);

// The models of the camera table that wrote CRW files.
std::vector<const CameraModel*> SampleModels();
// Every model the plug-in lists as supported, those whose geometry is only an
// estimate included.
std::vector<const CameraModel*> SupportedModels();
