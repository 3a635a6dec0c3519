// Process-wide state of the loaded plug-in.
#pragma once

#include <windows.h>

#include <cstdint>

#include "interface/IdpInterface.h"
#include "core/StagingLock.h"

// One record shared across the plug-in through Module(); its module handle serves path lookups and
// dialog resources, its decodingMode the settings dialog.
struct ModuleState {
  HINSTANCE module = nullptr;
  bool initialised = false;
  int32_t decodingMode = 0;
  char registryKeyPath[260] = {};
  StagingLock stagingLock;
  IdpPlugInInfo plugInInfo = {};
  IdpFormatInfo formatInfo = {};
};

ModuleState& Module();
