// The host's side of one plug-in: loaded, initialised with the host's names.
#pragma once

#include <string>

#include "tools/crwhost/DecoderPlugin.h"
#include "tools/crwhost/MetadataList.h"

struct HostOptions {
  std::string pluginPath;
  std::string company = "Velkor Ltd.";
  std::string product = "Oculix";
  bool quiet = false;    // -q: errors only
  bool verbose = false;  // -v: the details and the plug-in's debug lines too
};

class HostSession {
 public:
  // Loads the plug-in and calls IDP_Init; false with a message on stderr.
  bool Start(const HostOptions& options);
  // IDP_Init again, as the host does after a setting changed.
  int32_t Reinit(const HostOptions& options);
  DecoderPlugin& Plugin() { return plugin_; }

 private:
  DecoderPlugin plugin_;
};

// The default plug-in: Korvid.vkx beside crwhost.exe, else in the plug-in
// folder beside crwhost's folder (the build's plugins/), whatever the current folder.
std::string DefaultPluginPath();

// The registry key of the plug-in's setting for this host's names.
std::string SettingKeyPath(const HostOptions& options);
