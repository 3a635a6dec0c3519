// A pane (PXP_) plug-in. The manager scans, caches and unloads it; its
// specific entry points are bound and tested for presence only.
#pragma once

#include "pluginmgr/PlugIn.h"

class PX_PlugIn : public PlugIn {
 public:
  static constexpr int32_t kFailed = -6;
  static constexpr int32_t kMissing = -4;

  explicit PX_PlugIn(PlugInHost* host) : PlugIn(kPaneKind, host) {}
};
