// An archive (AMP_) plug-in. The manager scans, caches and unloads it; its
// specific entry points are bound and tested for presence only.
#pragma once

#include "pluginmgr/PlugIn.h"

class AM_PlugIn : public PlugIn {
 public:
  static constexpr int32_t kFailed = -12;
  static constexpr int32_t kMissing = -7;

  explicit AM_PlugIn(PlugInHost* host) : PlugIn(kArchiveKind, host) {}
};
