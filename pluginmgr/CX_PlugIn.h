// A command (CXP_) plug-in. The manager scans, caches and unloads it; its
// specific entry points are bound and tested for presence only.
#pragma once

#include "pluginmgr/PlugIn.h"

class CX_PlugIn : public PlugIn {
 public:
  static constexpr int32_t kFailed = -11;
  static constexpr int32_t kMissing = -4;

  explicit CX_PlugIn(PlugInHost* host) : PlugIn(kCommandKind, host) {}
};
