// The two process-wide objects of the plug-in manager library, built when the
// module that links them is loaded and destroyed when it is unloaded (the
// manager first, freeing every plug-in it loaded).
#pragma once

class PlugInManager;
class Quarantine;

PlugInManager& ThePlugInManager();
Quarantine& TheQuarantine();
