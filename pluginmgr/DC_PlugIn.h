// A camera-connection (DCP_) plug-in. The manager scans, caches and unloads it; its
// specific entry points are bound and tested for presence only.
#pragma once

#include "pluginmgr/PlugIn.h"

class DC_PlugIn : public PlugIn {
 public:
  static constexpr int32_t kFailed = -7;
  static constexpr int32_t kMissing = -2;

  explicit DC_PlugIn(PlugInHost* host) : PlugIn(kCameraKind, host) {}
};
