// crwhost's metadata lines: each kind of entry against the text a
// photographer expects, fixed here by hand.
#include <gtest/gtest.h>

#include <cstring>

#include "tools/crwhost/MetadataText.h"

namespace {

// Type 2 is the EXIF ASCII type, whose count includes the terminating NUL: "Canon" counts 6. A
// null text makes an entry without a value, with count 0, which both line formats show as
// "(none)".
MetadataField Ascii(uint16_t tag, const char* text) {
  MetadataField f;
  f.tag = tag;
  f.type = 2;
  f.count = text ? uint32_t(std::strlen(text) + 1) : 0;
  f.text = text;
  f.hasValue = text != nullptr;
  return f;
}

// Type 5 is the unsigned rational. Its count is 1, not 2, because the pair is one value; both
// parts are stored unreduced.
MetadataField Rational(uint16_t tag, uint32_t numerator, uint32_t denominator) {
  MetadataField f;
  f.tag = tag;
  f.type = 5;
  f.count = 1;
  f.numerator = numerator;
  f.denominator = denominator;
  f.hasValue = true;
  return f;
}

// Type 3 is the unsigned 16-bit integer.
MetadataField Short(uint16_t tag, uint16_t value) {
  MetadataField f;
  f.tag = tag;
  f.type = 3;
  f.count = 1;
  f.word = value;
  f.hasValue = true;
  return f;
}

// An entry and the exact line ReadableLine must give for it.
struct Case {
  MetadataField field;
  const char* readable;
};

}  // namespace

TEST(MetadataText, ReadableLines) {
  // An APEX value A stands for the f-number 2^(A/2): 5 gives 5.66, shown as f/5.7, while 497/100
  // gives 5.60, shown as f/5.6. Exposure times below a second become a fraction with numerator 1,
  // so 10/600 reads 1/60, and longer ones a decimal. What cannot be interpreted keeps its stored
  // form: a text that is no date, a zero denominator (5/0), orientation 42, or an unknown tag,
  // which is named by its hexadecimal number.
  const Case cases[] = {
      {Ascii(0x9003, "2003:01:01 12:00:00"), "DateTimeOriginal: 2003-01-01 12:00:00"},
      {Ascii(0x9004, "2001:12:31 23:59:58"), "DateTimeDigitized: 2001-12-31 23:59:58"},
      {Ascii(0x0132, "not a date"), "DateTime: not a date"},
      {Ascii(0x013B, nullptr), "Artist: (none)"},
      {Ascii(0x0110, "Canon PowerShot G2"), "Model: Canon PowerShot G2"},
      {Ascii(0x000B, "Firmware Version 1.00"), "ProcessingSoftware: Firmware Version 1.00"},
      // APEX aperture values: 2 log2(N).
      {Rational(0x9202, 5, 1), "ApertureValue: f/5.7 (APEX 5.00)"},
      {Rational(0x9202, 497, 100), "ApertureValue: f/5.6 (APEX 4.97)"},
      {Rational(0x9202, 3, 1), "ApertureValue: f/2.8 (APEX 3.00)"},
      {Rational(0x9202, 6, 1), "ApertureValue: f/8.0 (APEX 6.00)"},
      {Rational(0x829D, 56, 10), "FNumber: 5.6"},
      {Rational(0x829A, 1, 125), "ExposureTime: 1/125"},
      {Rational(0x829A, 10, 600), "ExposureTime: 1/60"},
      {Rational(0x829A, 2, 1), "ExposureTime: 2"},
      {Rational(0x829A, 13, 10), "ExposureTime: 1.3"},
      {Rational(0x920A, 71, 10), "FocalLength: 7.1 mm"},
      {Short(0x8827, 200), "ISO: 200"},
      {Short(0x9209, 0), "Flash: did not fire"},
      {Short(0x9209, 1), "Flash: fired"},
      {Short(0x0128, 2), "ResolutionUnit: inches"},
      {Rational(0x011A, 180, 1), "XResolution: 180"},
      {Short(0x0112, 1), "Orientation: normal"},
      {Short(0x0112, 6), "Orientation: rotate 90 CW"},
      {Short(0x0112, 8), "Orientation: rotate 270 CW"},
      {Short(0x0112, 3), "Orientation: rotate 180"},
      {Short(0x0112, 42), "Orientation: 42"},
      {Short(0xA403, 0), "WhiteBalance: auto"},
      {Short(0xA403, 1), "WhiteBalance: manual"},
      {Rational(0x9202, 5, 0), "ApertureValue: 5/0"},
      {Short(0x1234, 7), "Tag0x1234: 7"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.readable, ReadableLine(c.field));
}

TEST(MetadataText, NumericLinesKeepTheStoredValues) {
  // The tag is printed in decimal, right-aligned to five places: 0x010F is 271 and gets two extra
  // spaces.
  EXPECT_EQ("tag   271 type 2 count 6: \"Canon\"", NumericLine(Ascii(0x010F, "Canon")));
  EXPECT_EQ("tag   315 type 2 count 0: (none)", NumericLine(Ascii(0x013B, nullptr)));
  // The fraction stays 420/75 and is not reduced to 28/5.
  EXPECT_EQ("tag 37378 type 5 count 1: 420/75", NumericLine(Rational(0x9202, 420, 75)));
  EXPECT_EQ("tag 37385 type 3 count 1: 1", NumericLine(Short(0x9209, 1)));
}

TEST(MetadataText, AsciiTextStopsAtItsCount) {
  const char unterminated[4] = {'A', 'B', 'C', 'D'};
  // Built from null and filled in by hand, because the helper would run strlen over an array that
  // has no terminator.
  MetadataField f = Ascii(0x0110, nullptr);
  f.text = unterminated;
  // One less than the array holds: the D must not appear, which shows that the count ends the text
  // when no NUL does.
  f.count = 3;
  f.hasValue = true;
  EXPECT_EQ("Model: ABC", ReadableLine(f));
}
