#include "preview/PreviewOwner.h"

#include <cstdio>
#include <cstring>

#include "util/PathString.h"

namespace {

// '|' cannot occur in a Windows path: no decoder is ever handed a file of
// this name, so the entry refuses nothing but this file's preview.
constexpr char kPreviewMark[] = "|preview";

uint64_t Fingerprint(const uint8_t* bytes, uint32_t size) {
  uint64_t hash = 14695981039346656037ull;  // FNV-1a, 64 bits
  for (uint32_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    hash *= 1099511628211ull;
  }
  return hash;
}

bool HasBackslash(const char* text) {
  for (const char* p = text; *p; ++p)
    if (*p == '\\') return true;
  return false;
}

}  // namespace

void DescribePreviewOwner(const char* hostFileName, const uint8_t* bytes, uint32_t size,
                          PreviewOwner* owner) {
  *owner = PreviewOwner();
  const char* given = hostFileName ? hostFileName : "";
  if (std::strlen(given) >= sizeof owner->userPath) given = "";  // does not fit: as if none
  if (*given) std::snprintf(owner->name, sizeof owner->name, "%s", GetFileNamePart(given));
  if (*given && HasBackslash(given)) {
    std::snprintf(owner->userPath, sizeof owner->userPath, "%s", given);
    std::snprintf(owner->key, sizeof owner->key, "%s%s", given, kPreviewMark);
    return;
  }
  if (!bytes || size == 0) return;
  owner->bytes = bytes;
  owner->size = size;
}

bool PreviewOwnerHasKey(const PreviewOwner& owner) {
  return owner.key[0] || (owner.bytes && owner.size);
}

void MakePreviewOwnerKey(const PreviewOwner& owner, char (&out)[kPreviewOwnerKeySize]) {
  if (owner.key[0] || !owner.bytes || owner.size == 0) {
    std::snprintf(out, sizeof out, "%s", owner.key);
    return;
  }
  std::snprintf(out, sizeof out, "CRW %lu %016llx%s", static_cast<unsigned long>(owner.size),
                static_cast<unsigned long long>(Fingerprint(owner.bytes, owner.size)),
                kPreviewMark);
}
