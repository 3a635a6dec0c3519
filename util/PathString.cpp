/*
 * Walks text forward one character at a time, because only a scan from the start can tell a real
 * backslash from the second byte of a character. NextChar makes the step, and LastChar and
 * GetFileNamePart loop over it; JoinPath and CutFileNamePart decide about separators with their
 * help. A null lead-byte test is replaced by NoLeadBytes, so each byte then counts as a character.
 */
#include "util/PathString.h"

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

bool NoLeadBytes(unsigned char) { return false; }

#ifdef _WIN32
bool AnsiLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte) != 0; }
#endif

// Start of the character after the one at p (a lead byte before NUL is one
// character on its own).
const char* NextChar(const char* p, LeadByteTest isLead) {
  // Testing p[1] keeps the step from jumping over the terminating NUL.
  if (isLead(static_cast<unsigned char>(*p)) && p[1] != 0) return p + 2;
  return p + 1;
}

const char* LastChar(const char* text, LeadByteTest isLead) {
  const char* last = nullptr;
  for (const char* p = text; *p; p = NextChar(p, isLead)) last = p;
  return last;
}

}  // namespace

LeadByteTest SystemLeadByteTest() {
#ifdef _WIN32
  return AnsiLeadByte;
#else
  return NoLeadBytes;
#endif
}

bool EndsWithBackslash(const char* text, LeadByteTest isLead) {
  if (!text) return false;
  if (!isLead) isLead = NoLeadBytes;
  const char* last = LastChar(text, isLead);
  return last && *last == '\\' && last[1] == 0;
}

bool JoinPath(char* destination, size_t destinationSize, const char* folder, const char* name,
              LeadByteTest isLead) {
  if (!destination || !folder || destinationSize == 0) return false;
  if (!isLead) isLead = NoLeadBytes;
  size_t folderLength = std::strlen(folder);
  bool separator = false;
  if (name && folderLength > 0) {
    bool endsInBackslash = EndsWithBackslash(folder, isLead);
    if (*name && !endsInBackslash) separator = true;
    if (!*name && endsInBackslash) --folderLength;
  }
  // One leading backslash of name is skipped, so C:\a and \b give C:\a\b.
  if (name && *name == '\\') ++name;
  size_t nameLength = name ? std::strlen(name) : 0;
  size_t total = folderLength + (separator ? 1 : 0) + nameLength;
  // total leaves out the NUL, so it must stay below destinationSize.
  if (total >= destinationSize) {
    destination[0] = 0;
    return false;
  }
  // memmove allows folder to be destination itself, for appending in place. name is copied with
  // memcpy afterwards and must not overlap destination.
  std::memmove(destination, folder, folderLength);
  size_t at = folderLength;
  if (separator) destination[at++] = '\\';
  if (nameLength) std::memcpy(destination + at, name, nameLength);
  destination[total] = 0;
  return true;
}

const char* GetFileNamePart(const char* path, LeadByteTest isLead) {
  if (!path) return path;
  if (!isLead) isLead = NoLeadBytes;
  const char* afterBackslash = nullptr;
  const char* afterColon = nullptr;
  for (const char* p = path; *p; p = NextChar(p, isLead)) {
    if (*p == '\\') afterBackslash = p + 1;
    if (*p == ':') afterColon = p + 1;
  }
  // A colon counts only when there is no backslash: C:b.txt gives b.txt, while C:\a\b.txt is split
  // at its last backslash.
  if (afterBackslash) return afterBackslash;
  if (afterColon) return afterColon;
  return path;
}

void CutFileNamePart(char* fullPath, LeadByteTest isLead) {
  if (!fullPath) return;
  if (!isLead) isLead = NoLeadBytes;
  char* name = const_cast<char*>(GetFileNamePart(fullPath, isLead));
  if (*name == 0) return;
  *name = 0;
  // The byte before the name is the backslash or colon found as a character.
  if (name > fullPath && name[-1] == '\\') {
    bool afterDriveColon = name - 1 > fullPath && name[-2] == ':';
    if (!afterDriveColon) name[-1] = 0;
  }
}

HeapPtr<char> DuplicateString(const char* text) {
  if (!text) text = "";
  size_t size = std::strlen(text) + 1;
  HeapPtr<char> copy(static_cast<char*>(std::malloc(size)));
  if (copy) std::memcpy(copy.get(), text, size);
  return copy;
}
