/*
 * Turns one metadata entry into a line of text. ReadableLine finds the tag in a table whose rows
 * carry a name and a formatting function; a formatter returns an empty string when the entry does
 * not suit it, and the line then falls back to the value as stored. NumericLine skips the table
 * and prints the stored value directly. The code keeps no state, and reads a field's text only
 * during the call.
 */
#include "tools/crwhost/MetadataText.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint16_t kAscii = 2, kShort = 3, kRational = 5;

std::string Format(const char* format, double value) {
  char text[64];
  // A result longer than 63 characters is cut, not written past the buffer.
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Text(const MetadataField& f) {
  if (!f.hasValue || !f.text || f.count == 0) return std::string();
  // The count may include the terminating zero, or the text may lack one; strnlen stops at
  // whichever comes first.
  return std::string(f.text, strnlen(f.text, f.count));
}

bool RationalValue(const MetadataField& f, double* value) {
  // Refusing a zero denominator here spares the formatters that test; an entry such as 72/0 ends
  // up printed as stored.
  if (f.type != kRational || !f.hasValue || f.denominator == 0) return false;
  *value = double(f.numerator) / double(f.denominator);
  return true;
}

// "2003:01:01 12:00:00" as "2003-01-01 12:00:00"; other texts as they are.
std::string DateText(const MetadataField& f) {
  std::string text = Text(f);
  // The length and separators are checked before any character is replaced, so a text of another
  // shape passes through unchanged.
  if (text.size() == 19 && text[4] == ':' && text[7] == ':' && text[10] == ' ') {
    text[4] = '-';
    text[7] = '-';
  }
  return text;
}

std::string PlainText(const MetadataField& f) { return Text(f); }

std::string PlainNumber(const MetadataField& f) {
  double value;
  if (RationalValue(f, &value)) return Format("%g", value);
  if (f.type == kShort) return std::to_string(f.word);
  return std::string();
}

// The APEX aperture value AV stands for the f-number 2^(AV/2).
std::string ApertureText(const MetadataField& f) {
  double apex;
  if (!RationalValue(f, &apex)) return std::string();
  // An APEX value of 5 gives 2^2.5 = 5.657, printed as "f/5.7 (APEX 5.00)".
  return "f/" + Format("%.1f", std::pow(2.0, apex / 2.0)) + " (APEX " + Format("%.2f", apex) + ")";
}

std::string FNumberText(const MetadataField& f) {
  double value;
  return RationalValue(f, &value) ? Format("%.1f", value) : std::string();
}

// Short exposures as photographers write them: 1/125; longer ones in seconds.
std::string ExposureText(const MetadataField& f) {
  double seconds;
  if (!RationalValue(f, &seconds) || seconds <= 0) return std::string();
  // The limit lies just above 0.25 so that a quarter second is still written "1/4"; 0.008 gives
  // "1/125", while 0.3 stays "0.3".
  if (seconds < 0.25001) return "1/" + Format("%.0f", 1.0 / seconds);
  return Format("%g", seconds);
}

std::string FocalLengthText(const MetadataField& f) {
  double mm;
  return RationalValue(f, &mm) ? Format("%.1f", mm) + " mm" : std::string();
}

std::string FlashText(const MetadataField& f) {
  if (f.type != kShort) return std::string();
  // Only the lowest bit tells whether the flash fired; the others are ignored, so 9 reads "fired"
  // and 16 "did not fire".
  return (f.word & 1) ? "fired" : "did not fire";
}

std::string ChoiceText(const MetadataField& f, const char* const* names, size_t n, uint16_t first) {
  if (f.type != kShort) return std::string();
  // first is the number that names[0] stands for: orientation 6 with first 1 picks names[5],
  // "rotate 90 CW". Testing word >= first beforehand keeps the difference from going negative; a
  // number outside the list is printed as it is.
  if (f.word >= first && size_t(f.word - first) < n) return names[f.word - first];
  return std::to_string(f.word);
}

std::string ResolutionUnitText(const MetadataField& f) {
  static const char* const names[] = {"none", "inches", "cm"};
  return ChoiceText(f, names, 3, 1);
}

std::string OrientationText(const MetadataField& f) {
  static const char* const names[] = {"normal",
                                      "mirror horizontal",
                                      "rotate 180",
                                      "mirror vertical",
                                      "mirror horizontal and rotate 270 CW",
                                      "rotate 90 CW",
                                      "mirror horizontal and rotate 90 CW",
                                      "rotate 270 CW"};
  return ChoiceText(f, names, 8, 1);
}

std::string WhiteBalanceText(const MetadataField& f) {
  static const char* const names[] = {"auto", "manual"};
  return ChoiceText(f, names, 2, 0);
}

// One known tag. The value function must return an empty string for an entry it cannot express,
// since ReadableLine takes that as the sign to fall back.
struct TagRow {
  uint16_t tag;
  const char* name;
  std::string (*value)(const MetadataField&);
};

const TagRow kTags[] = {
    {0x000B, "ProcessingSoftware", PlainText},
    {0x010F, "Make", PlainText},
    {0x0110, "Model", PlainText},
    {0x0112, "Orientation", OrientationText},
    {0x011A, "XResolution", PlainNumber},
    {0x011B, "YResolution", PlainNumber},
    {0x0128, "ResolutionUnit", ResolutionUnitText},
    {0x0132, "DateTime", DateText},
    {0x013B, "Artist", PlainText},
    {0x829A, "ExposureTime", ExposureText},
    {0x829D, "FNumber", FNumberText},
    {0x8827, "ISO", PlainNumber},
    {0x9003, "DateTimeOriginal", DateText},
    {0x9004, "DateTimeDigitized", DateText},
    {0x9202, "ApertureValue", ApertureText},
    {0x9209, "Flash", FlashText},
    {0x920A, "FocalLength", FocalLengthText},
    {0xA403, "WhiteBalance", WhiteBalanceText},
};

const TagRow* FindTag(uint16_t tag) {
  for (const TagRow& row : kTags)
    if (row.tag == tag) return &row;
  return nullptr;
}

std::string StoredValue(const MetadataField& f) {
  char text[64];
  // SHORT comes before the hasValue test because a stored 0 has hasValue false and must print as
  // "0", not "(none)".
  if (f.type == kShort) return std::to_string(f.word);
  if (!f.hasValue) return "(none)";
  if (f.type == kAscii) return "\"" + Text(f) + "\"";
  if (f.type == kRational) {
    std::snprintf(text, sizeof text, "%u/%u", unsigned(f.numerator), unsigned(f.denominator));
    return text;
  }
  // A type whose layout is not known here: the value is present but cannot be interpreted.
  return "?";
}

}  // namespace

std::string MetadataName(uint16_t tag) {
  if (const TagRow* row = FindTag(tag)) return row->name;
  char text[16];
  std::snprintf(text, sizeof text, "Tag0x%04X", unsigned(tag));
  return text;
}

std::string ReadableLine(const MetadataField& field) {
  const TagRow* row = FindTag(field.tag);
  std::string value;
  if (row) value = row->value(field);
  if (value.empty() && field.type == kAscii) value = Text(field);
  // Reached when the tag is unknown or its formatter gave up: an ExposureTime of 0/1 is printed as
  // "0/1". ASCII is left out so that an empty text becomes "(none)" and not a pair of quotes.
  if (value.empty() && field.type != kAscii) value = StoredValue(field);
  if (value.empty()) value = "(none)";
  return MetadataName(field.tag) + ": " + value;
}

// An FNumber of 28/5 gives "tag 33437 type 5 count 1: 28/5", where ReadableLine gives "FNumber:
// 5.6".
std::string NumericLine(const MetadataField& field) {
  char head[64];
  std::snprintf(head, sizeof head, "tag %5u type %u count %u: ", unsigned(field.tag),
                unsigned(field.type), unsigned(field.count));
  return head + StoredValue(field);
}
