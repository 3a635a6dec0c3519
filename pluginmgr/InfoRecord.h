// A plug-in's info record as the manager keeps it: a private copy on the C
// heap in the kind's layout (records and strings copied too), so it outlives
// the DLL and can be cached.
#pragma once

#include <cstdint>
#include <cstring>

#include "pluginmgr/PlugInKind.h"

namespace info_record {

// Limits on what a foreign record may claim.
constexpr uint32_t kMaxRecords = 4096;
constexpr uint32_t kMaxItemSize = 0xFFFF;
constexpr uint32_t kMaxListBytes = 0xFFFF;
constexpr uint32_t kNameSize = 40;

inline uint32_t U32At(const void* base, uint32_t offset) {
  uint32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(base) + offset, 4);
  return v;
}
inline void SetU32At(void* base, uint32_t offset, uint32_t v) {
  std::memcpy(static_cast<uint8_t*>(base) + offset, &v, 4);
}
inline void* PtrAt(const void* base, uint32_t offset) {
  void* p;
  std::memcpy(&p, static_cast<const uint8_t*>(base) + offset, sizeof p);
  return p;
}
inline void SetPtrAt(void* base, uint32_t offset, const void* p) {
  std::memcpy(static_cast<uint8_t*>(base) + offset, &p, sizeof p);
}

// A new zeroed record of the kind (+0 set to 64 for panes), or null.
void* NewRecord(const PlugInKind& kind);
// A deep copy of the plug-in's record, or null when it claims too much.
void* Copy(const PlugInKind& kind, const void* source);
void Free(const PlugInKind& kind, void* info);
// The display name field always ends inside its 40 bytes.
void TerminateName(const PlugInKind& kind, void* info);

uint32_t RecordCount(const PlugInKind& kind, const void* info);
// Format or flat record i, or pane item i.
const uint8_t* RecordAt(const PlugInKind& kind, const void* info, uint32_t i);

// Length of an extension list up to and including the closing empty string's
// NUL, 0 when none is found within limit bytes.
uint32_t MultiStringLength(const char* list, uint32_t limit);
char* DuplicateBytes(const void* bytes, uint32_t length);

}  // namespace info_record
