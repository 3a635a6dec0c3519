// The colour-management functions the SDK's colour matcher expects. They do
// nothing and report success; our development never asks for matching.
#include <cstdint>

#define UCS_ENTRY(name) \
  extern "C" int32_t __cdecl name() { return 0; }

UCS_ENTRY(UCSInitialize)
UCS_ENTRY(UCSTerminate)
UCS_ENTRY(UCSCreateXform)
UCS_ENTRY(UCSGetSysProfilePath)
UCS_ENTRY(UCSGetProfileEnumerator)
UCS_ENTRY(UCSGetProfileSpecificDescriptor)
UCS_ENTRY(UCSCreateColorMatchingXform)
UCS_ENTRY(UCSDisposeProfileEnumerator)
UCS_ENTRY(UCSMatchPixmap)
UCS_ENTRY(UCSDisposeXform)
