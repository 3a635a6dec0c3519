// A table of heap strings (malloc) with case-insensitive sort and search.
#pragma once

#include "util/Table.h"

class StringTable : public Table<char> {
 public:
  StringTable() { SetOwns(true); }

  // Appends a heap copy of text; false when text is null or memory ran out.
  bool AppendCopy(const char* text);
  void Sort();
  // The slot holding a string equal to text (ignoring ASCII case), or null.
  // Valid only after Sort() and before the next change.
  char** Find(const char* text);
  bool Contains(const char* text) { return Find(text) != nullptr; }

  // ASCII letters folded to lower case, other bytes compared unsigned.
  static int CompareNoCase(const char* a, const char* b);
};
