// What sources outside our code say about each camera of the table, for the
// tests to hold the table and the plug-in against: the model strings the
// camera writes (gphoto2's canon model table; some here in another case,
// which matching ignores), the frame it records (its largest JPEG, from the
// maker's specification), the colours of its filters (dcraw's) and the size a
// host is told (that frame, or the developed area dcraw gives where the frame
// does not fit in it). A camera added to the table needs its row here.
#pragma once

struct CameraFixture {
  const char* model;         // display name in the camera table
  const char* ciffNames[3];  // what the camera writes in CIFF 0x080a; unused = nullptr
  unsigned recordedWidth, recordedHeight;
  unsigned colours;  // 3 RGB, 4 cyan, magenta, yellow and green
  int fullWidth, fullHeight;
  const char* sample;  // the build's sample file of the camera
};

inline constexpr CameraFixture kCameraFixtures[] = {
    {"PowerShot A5",
     {"Canon PowerShot A5", "Canon PowerShot A5 Zoom"},
     1024,
     768,
     4,
     960,
     773,
     "PowerShot_A5.crw"},
    {"PowerShot A50", {"Canon PowerShot A50"}, 1280, 960, 4, 1280, 960, "PowerShot_A50.crw"},
    {"PowerShot A10", {"Canon PowerShot A10"}, 1280, 960, 3, 1280, 960, "PowerShot_A10.crw"},
    {"PowerShot A20", {"Canon PowerShot A20"}, 1600, 1200, 3, 1600, 1200, "PowerShot_A20.crw"},
    {"PowerShot S10", {"Canon PowerShot S10"}, 1600, 1200, 3, 1600, 1200, "PowerShot_S10.crw"},
    {"PowerShot S20", {"Canon PowerShot S20"}, 2048, 1536, 3, 2048, 1536, "PowerShot_S20.crw"},
    {"PowerShot S30", {"Canon PowerShot S30"}, 2048, 1536, 3, 2048, 1536, "PowerShot_S30.crw"},
    {"PowerShot S40", {"Canon PowerShot S40"}, 2272, 1704, 3, 2272, 1704, "PowerShot_S40.crw"},
    {"PowerShot S100",
     {"Canon PowerShot S100", "Canon DIGITAL IXUS", "Canon IXY DIGITAL"},
     1600,
     1200,
     3,
     1600,
     1200,
     "PowerShot_S100.crw"},
    {"PowerShot S110",
     {"Canon PowerShot S110", "Canon DIGITAL IXUS v", "Canon IXY DIGITAL 200"},
     1600,
     1200,
     3,
     1600,
     1200,
     "PowerShot_S110.crw"},
    {"PowerShot S300",
     {"Canon PowerShot S300", "Canon DIGITAL IXUS 300", "Canon IXY DIGITAL 300"},
     1600,
     1200,
     3,
     1600,
     1200,
     "PowerShot_S300.crw"},
    {"PowerShot G1", {"Canon PowerShot G1"}, 2048, 1536, 4, 2048, 1536, "PowerShot_G1.crw"},
    {"PowerShot G2", {"Canon PowerShot G2"}, 2272, 1704, 3, 2272, 1704, "PowerShot_G2.crw"},
    {"PowerShot Pro70",
     {"Canon PowerShot Pro70"},
     1536,
     1024,
     4,
     1536,
     1024,
     "PowerShot_Pro70.crw"},
    {"PowerShot Pro90 IS",
     {"Canon PowerShot Pro90 IS"},
     1856,
     1392,
     4,
     1856,
     1392,
     "PowerShot_Pro90_IS.crw"},
    {"EOS D30", {"Canon EOS D30"}, 2160, 1440, 3, 2160, 1440, "EOS_D30.crw"},
};
