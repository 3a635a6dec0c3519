// What a plug-in object asks of the manager that made it. The answers given
// here are those of no manager at all: a plug-in made without one (a test, a
// tool) introduces no host, catches every fault, reports with dialogs, offers
// no quarantine and stores nothing.
#pragma once

#include <windows.h>

#include <cstdint>

#include "interface/IdpInterface.h"

class Quarantine;

class PlugInHost {
 public:
  enum KindMask : int32_t {
    kArchives = 1,
    kCameras = 2,
    kDecoders = 4,
    kEncoders = 8,
    kCommands = 16,
    kPanes = 32,
    kAllKinds = -1,
  };

  // Handed to the Init entry point of every plug-in.
  virtual const IdpInitInfo& InitRecord() const {
    static const IdpInitInfo kNoHost = {};
    return kNoHost;
  }
  // Where the failure dialog and the failure texts are loaded from.
  virtual HMODULE ResourceModule() const { return nullptr; }
  virtual bool HandleExceptions() const { return true; }
  virtual bool Silent() const { return false; }
  virtual Quarantine* GetQuarantine() const { return nullptr; }
  virtual void SaveInfoCaches(int32_t) {}

 protected:
  ~PlugInHost() = default;
};
