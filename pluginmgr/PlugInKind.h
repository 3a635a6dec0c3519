// What tells the six plug-in kinds apart: entry-point names in binding order,
// the required ones, failure codes and the layout of the info record.
#pragma once

#include <cstdint>

enum class InfoLayout {
  Formats,  // 60 bytes + 80-byte format records with two strings (decoders, archives)
  Flat,     // 60 bytes + fixed-size records (encoders, cameras, commands)
  Pane,     // 64 bytes + pointers to self-sized items (panes)
};

struct PlugInKind {
  const char* prefix;  // "IDP", also the info cache key's last part
  const char* const* names;
  int nameCount;
  uint32_t requiredMask;  // bit i: names[i] is required
  int32_t failureCode;    // disabled, not loadable, or faulted
  int32_t missingCode;    // entry point not exported
  int initIndex, freeIndex, getInfoIndex, dialogIndex, helpIndex, errorHandlerIndex;
  int dialogArgCount;  // 2 for cameras (parent, -1)
  InfoLayout layout;
  uint32_t infoSize;       // 60, or 64 for panes
  uint32_t headSize;       // info head cached up to and including the count
  uint32_t nameOffset;     // display name
  uint32_t iconOffset;     // icon index
  uint32_t countOffset;    // record count
  uint32_t recordsOffset;  // pointer to the records
  uint32_t recordSize;     // bytes per flat or format record (0 for panes)
  bool listsFormats;       // list-view columns 2 and 3
};

extern const PlugInKind kArchiveKind;
extern const PlugInKind kCommandKind;
extern const PlugInKind kCameraKind;
extern const PlugInKind kDecoderKind;
extern const PlugInKind kEncoderKind;
extern const PlugInKind kPaneKind;
