// The host's side of one plug-in: loaded, initialised with the host's names.
#pragma once

#include <string>

#include "tools/crwhost/DecoderPlugin.h"

struct HostOptions {
  std::string pluginPath;
  std::string company = "Velkor Ltd.";
  std::string product = "Oculix";
};

class HostSession {
 public:
  // Loads the plug-in and calls IDP_Init; false with a message on stderr.
  bool Start(const HostOptions& options);
  DecoderPlugin& Plugin() { return plugin_; }

 private:
  DecoderPlugin plugin_;
};

// Frees a metadata list as the host does: every value and the entry block
// come from the shared C runtime heap.
void FreeMetadataList(IdpMetadataItem* list);

// The default plug-in: Korvid.vkx in the plug-in folder beside the host's folder.
std::string DefaultPluginPath();
