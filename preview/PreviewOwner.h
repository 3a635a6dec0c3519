// Whose picture a staged preview is. The decoders only ever see the staged
// copy, whose folder is used again for later files; the quarantine must key,
// refuse and name the file the user opened instead.
#pragma once

#include <cstdint>

struct PreviewOwner {
  char key[300] = {};       // stored in the quarantine list; empty: none
  char name[260] = {};      // the file name the quarantine question shows
  char userPath[260] = {};  // the user's full path, refused when others stored it
};

// From the file name in the host's open record (null or empty when the host
// gave none) and the file's bytes: with a full path the key is that path
// marked as its embedded preview; otherwise the bytes' fingerprint.
void DescribePreviewOwner(const char* hostFileName, const uint8_t* bytes, uint32_t size,
                          PreviewOwner* owner);
