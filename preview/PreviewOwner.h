// Whose picture a staged preview is. The decoders only ever see the staged
// copy, whose folder is used again for later files; the quarantine must key,
// refuse and name the file the user opened instead.
#pragma once

#include <cstdint>

constexpr uint32_t kPreviewOwnerKeySize = 300;

struct PreviewOwner {
  char key[kPreviewOwnerKeySize] = {};  // stored in the quarantine list; empty: none yet
  char name[260] = {};                  // the file name the quarantine question shows
  char userPath[260] = {};              // the user's full path, refused when others stored it
  // Without a path the file's bytes identify it: their fingerprint is the
  // key, made only when the quarantine needs it (it costs a pass over the
  // whole file). The bytes are the image's own copy.
  const uint8_t* bytes = nullptr;
  uint32_t size = 0;
};

// From the file name in the host's open record (null or empty when the host
// gave none) and the file's bytes: with a full path the key is that path
// marked as its embedded preview; otherwise the bytes' fingerprint, later.
void DescribePreviewOwner(const char* hostFileName, const uint8_t* bytes, uint32_t size,
                          PreviewOwner* owner);

// Whether the owner has a key, made or still to be made.
bool PreviewOwnerHasKey(const PreviewOwner& owner);
// The owner's key into out: the one stored, or made from the bytes; empty
// when there is none.
void MakePreviewOwnerKey(const PreviewOwner& owner, char (&out)[kPreviewOwnerKeySize]);
