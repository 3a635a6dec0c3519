// The decoding mode for one run of crwhost. The plug-in reads its mode from
// the registry at IDP_Init only, so the mode is stored, the plug-in
// initialised again, and the user's own setting put back at once unless it
// is to be kept: later runs, and the viewer, still see the user's choice.
#pragma once

#include <string>

#include "tools/crwhost/HostSession.h"

// false with a message in error; the saved setting is then as it was.
bool UseModeForRun(HostSession& session, const HostOptions& options, int mode, bool keep,
                   std::string* error);
