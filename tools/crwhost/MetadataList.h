// A metadata list as the host frees it: every value and the entry block
// come from the shared C runtime heap.
#pragma once

#include "interface/IdpInterface.h"

void FreeMetadataList(IdpMetadataItem* list);
