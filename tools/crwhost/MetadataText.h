// Metadata entries as lines a photographer reads ("FNumber: 5.6",
// "ExposureTime: 1/125"), or in the numeric form of the raw records.
// Portable: no Windows types.
#pragma once

#include <cstdint>
#include <string>

// One entry as the decoder interface lists it. For ASCII, text holds count
// bytes (or is null); for RATIONAL, numerator and denominator; for SHORT, word.
struct MetadataField {
  uint16_t tag = 0;
  uint16_t type = 0;  // TIFF field type: 2 ASCII, 3 SHORT, 5 RATIONAL
  uint32_t count = 0;
  const char* text = nullptr;
  uint32_t numerator = 0, denominator = 0;
  uint16_t word = 0;
  bool hasValue = false;  // false: a null value pointer
};

// The EXIF/TIFF name of a tag, or "Tag0x%04X" for one not known here.
std::string MetadataName(uint16_t tag);

// "Name: readable value".
std::string ReadableLine(const MetadataField& field);

// "tag %5u type %u count %u: value", the values as stored.
std::string NumericLine(const MetadataField& field);
