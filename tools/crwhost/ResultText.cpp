/*
 * Finds a result code's meaning by a linear search of a small table and appends the number, so a
 * code without an entry stays identifiable: -5 becomes "unknown failure (-5)".
 */
#include "tools/crwhost/ResultText.h"

namespace {

struct Meaning {
  int32_t code;
  const char* text;
};

const Meaning kMeanings[] = {
    {0, "success"},
    {-1, "cannot be read or decoded"},
    {-4, "not supported by the plug-in"},
    {-6, "not a CRW file"},
    {-9, "no such page"},
    {-11, "cancelled"},
};

}  // namespace

const char* ResultMeaning(int32_t code) {
  for (const Meaning& m : kMeanings)
    if (m.code == code) return m.text;
  return "unknown failure";
}

std::string ResultText(int32_t code) {
  return std::string(ResultMeaning(code)) + " (" + std::to_string(code) + ")";
}
