/*
 * Stores heap copies of strings and sorts and searches the slots with qsort and bsearch. Both use
 * CompareSlots, so the search follows the same order as the sort.
 */
#include "util/StringTable.h"

#include <cstdlib>
#include <cstring>

namespace {

int FoldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

int CompareSlots(const void* a, const void* b) {
  return StringTable::CompareNoCase(*static_cast<char* const*>(a), *static_cast<char* const*>(b));
}

}  // namespace

int StringTable::CompareNoCase(const char* a, const char* b) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
  for (;; ++p, ++q) {
    int d = FoldAscii(*p) - FoldAscii(*q);
    // A difference of 0 at a NUL means that both strings ended together. B against a gives 98 - 97
    // = 1, so B sorts after a.
    if (d != 0 || *p == 0) return d;
  }
}

bool StringTable::AppendCopy(const char* text) {
  if (!text) return false;
  size_t length = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(length));
  if (!copy) return false;
  std::memcpy(copy, text, length);
  if (Append(copy)) return true;
  // The table takes ownership only when Append succeeds.
  std::free(copy);
  return false;
}

void StringTable::Sort() {
  if (Count() < 2) return;
  std::qsort(Slots(), size_t(Count()), sizeof(char*), CompareSlots);
}

char** StringTable::Find(const char* text) {
  if (!text || Count() == 0) return nullptr;
  // The comparison expects pointers to slots, so the key is passed as the address of text.
  return static_cast<char**>(
      std::bsearch(&text, Slots(), size_t(Count()), sizeof(char*), CompareSlots));
}
