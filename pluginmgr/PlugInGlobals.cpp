#include "pluginmgr/PlugInGlobals.h"

#include "pluginmgr/PlugInManager.h"
#include "pluginmgr/Quarantine.h"

namespace {

// One translation unit: built in this order, destroyed in the reverse one.
Quarantine quarantine;
PlugInManager manager(&quarantine);

}  // namespace

PlugInManager& ThePlugInManager() { return manager; }
Quarantine& TheQuarantine() { return quarantine; }
