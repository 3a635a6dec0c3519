// Path and string functions over 8-bit ANSI text. They respect double-byte
// code pages: a 0x5C byte that is the second byte of a character is not a
// backslash. The lead-byte test is a parameter so a code page can be simulated.
#pragma once

#include <cstddef>

#include "util/HeapPtr.h"

using LeadByteTest = bool (*)(unsigned char byte);

// IsDBCSLeadByte (the ANSI code page) on Windows; no lead bytes elsewhere.
LeadByteTest SystemLeadByteTest();

// True when the last character of text is a backslash.
bool EndsWithBackslash(const char* text, LeadByteTest isLead = SystemLeadByteTest());

// folder + "\" + name with exactly one backslash between them; a final
// backslash is dropped when name is empty. Nothing happens without a
// destination or a folder; false (destination empty) when the result does
// not fit into destinationSize bytes.
bool JoinPath(char* destination, size_t destinationSize, const char* folder, const char* name,
              LeadByteTest isLead = SystemLeadByteTest());

// The part after the last backslash; without one, after the last colon;
// otherwise the whole path.
const char* GetFileNamePart(const char* path, LeadByteTest isLead = SystemLeadByteTest());

// Cuts a full path before its file name, dropping the backslash before the
// cut unless it follows a drive colon ("C:\" stays). A path ending in a
// backslash has no file name and is left whole.
void CutFileNamePart(char* fullPath, LeadByteTest isLead = SystemLeadByteTest());

// Heap copy (malloc); null gives an empty string.
HeapPtr<char> DuplicateString(const char* text);
