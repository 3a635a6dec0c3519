// The cameras whose raw data we develop, and how each one lays it out.
// Facts and their sources per model: CAMERAS.md beside this file.
#pragma once

#include <cstdint>

enum class RawEncoding : uint8_t {
  // Canon's lossless compressed stream of 10-bit values (Huffman coded
  // differences in blocks of 64), preceded by 514 unused bytes.
  CanonCompressed,
  // The same stream, preceded by the two low bits of every pixel (4 per byte),
  // giving 12-bit values.
  CanonCompressedLowBits,
  // Uncompressed 10-bit values, packed most significant bit first into
  // little-endian 16-bit words, rows padded to whole bytes.
  Packed10,
};

struct CropRect {
  uint32_t left, top, width, height;
};

// Names the sensor in the file-type texts of CIFF 0x2804 ("CCD RAW").
enum class SensorKind : uint8_t { Ccd, Cmos };

// Where the camera writes its as-shot levels; readers look in both.
enum class LevelsRecord : uint8_t {
  ColourBalance,     // 0x10A9: a table of R G G B sets, one per preset
  ColourInfo2Older,  // 0x102C, older layout: first word above 512, levels B G R G after 120 bytes
  ColourInfo2Newer,  // 0x102C, newer layout: levels G R B G after 100 bytes
};

// One camera: everything that differs from model to model, so that a new
// camera is a new row.
struct CameraModel {
  const char* name;  // display name, e.g. "PowerShot G2"
  const char*
      ciffModels[4];  // model strings as cameras write them in CIFF 0x080a; unused = nullptr
  SensorKind sensor;
  uint32_t rawWidth, rawHeight;  // full frame including masked border
  CropRect crop;                 // visible area inside the raw frame
  // The picture size the camera records in its image properties (0x1810):
  // the size of its own largest JPEG.
  uint32_t recordedWidth, recordedHeight;
  // Colour filter layout in dcraw's 32-bit form: the colour of visible pixel
  // (row, col), counted from the crop's top-left, is
  //   (filters >> ((((row << 1) & 14) + (col & 1)) << 1)) & 3,
  // an index into colourNames. RGB sensors: "RGBG" (3 is the second green);
  // complementary sensors: "GMCY". Use CfaColourIndex() rather than decoding it.
  uint32_t filters;
  uint8_t colours;          // 3 (RGB) or 4 (CMYG)
  const char* colourNames;  // "RGBG" or "GMCY"
  uint16_t blackLevel;      // nominal; the masked left columns carry the measured one
  uint16_t whiteLevel;      // saturation, in raw units
  // XYZ (D65) -> camera, x10000, Adobe DNG ColorMatrix style; `colours` rows
  // used. All zero when no published matrix exists (see matrixEstimated).
  int16_t colourMatrix[4][3];
  bool matrixEstimated;  // matrix borrowed from a sibling model, not published for this one
  float daylightWb[4];   // multipliers per colour index (green = 1), derived from the matrix at D65
  RawEncoding encoding;
  uint8_t huffmanTable;  // 0..2, what the camera writes in CIFF 0x1835 (compressed forms only)
  LevelsRecord levels;
  bool wroteCrw;  // false: the camera wrote no raw CRW; geometry is the best public estimate
  float pixelAspect = 1.0f;  // photosite width / height; the A5's are not square
};

// Colour index (into colourNames) of visible pixel (row, col) from the crop's top-left.
inline unsigned CfaColourIndex(const CameraModel& m, uint32_t row, uint32_t col) {
  return (m.filters >> ((((row << 1) & 14) + (col & 1)) << 1)) & 3;
}

// Colour index of raw-frame pixel (x, y), masked border included.
inline unsigned CfaColourIndexRaw(const CameraModel& m, uint32_t x, uint32_t y) {
  // The pattern repeats every 2 columns and 8 rows; shift by the crop origin.
  uint32_t row = (y + 8 - (m.crop.top & 7)) & 7;
  uint32_t col = (x + 2 - (m.crop.left & 1)) & 1;
  return CfaColourIndex(m, row, col);
}

// Every supported model, in the order of the dialog's list.
const CameraModel* CameraModels(unsigned* count);

// The model whose CIFF model string matches (case-insensitive; with or
// without the leading "Canon "), or nullptr.
const CameraModel* FindCameraModel(const char* ciffModel);

// A model for an unknown camera whose raw record is recognisable: Canon
// compressed RGB, the whole frame visible unless the size is one of a known
// sensor's, and recorded as it is visible. lowBits: see HasCanonLowBits (RawDecoder.h).
CameraModel GenericCameraModel(uint32_t rawWidth, uint32_t rawHeight, bool lowBits = false);
