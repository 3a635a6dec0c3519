/*
 * Holds the constant table of supported cameras and looks up or builds the description the raw
 * development works from. FindCameraModel compares a file's model string with the names in each
 * row, through MatchesModel and SameName, and returns the first row that fits. GenericCameraModel
 * instead makes a description from the raw frame's size, taking the crop from a table row of the
 * same size where one qualifies. Table pointers stay valid for the whole program and must not be
 * freed; the generic model is returned by value and belongs to the caller.
 */
#include "develop/pssdk/raw/CameraTable.h"

#include <cctype>
#include <cstring>

namespace {

// By the formula in CameraModel, the low byte 0x94 yields, two bits at a time from the bottom, 0,
// 1, 1, 2: R G on even rows, G B on odd ones. Both greens therefore use index 1, and index 3 of
// "RGBG" does not occur with this word. The byte repeats four times to fill the pattern's eight
// rows.
constexpr uint32_t kRggb = 0x94949494;  // R G / G B from the crop's top-left
using S = SensorKind;
using L = LevelsRecord;

// In the order of the dialog's list, each row: names; sensor; raw frame,
// visible area, recorded frame; filters, colours, black, white; matrix and
// whether it is borrowed; daylight multipliers; encoding, Huffman table,
// levels record, wrote CRW; pixel aspect. Geometry, filter words and matrices
// from dcraw 9.28's and LibRaw's tables, recorded frames from the makers'
// JPEG sizes; the rows marked estimated in CAMERAS.md are ours.
const CameraModel kModels[] = {
    {"PowerShot A5", {"Canon PowerShot A5", "Canon PowerShot A5 Zoom"}, S::Ccd,
     992, 773, {0, 0, 960, 773}, 1024, 768, 0x1e4e1e4e, 4, "GMCY", 0, 1023,
     {{-4801, 9475, 1952}, {2926, 1611, 4094}, {-5259, 10164, 5947}, {-1554, 10883, 547}}, false,
     {1.0000f, 0.7952f, 0.6045f, 0.7036f}, RawEncoding::Packed10, 0, L::ColorBalance, true, 256.0f / 235.0f},
    {"PowerShot A50", {"Canon PowerShot A50"}, S::Ccd,
     1320, 968, {0, 0, 1290, 968}, 1280, 960, 0x1b4e4b1e, 4, "GMCY", 0, 1023,
     {{-5300, 9846, 1776}, {3436, 684, 3939}, {-5540, 9879, 6200}, {-1404, 11175, 217}}, false,
     {1.0000f, 0.8184f, 0.5933f, 0.6691f}, RawEncoding::Packed10, 0, L::ColorBalance, true, 1.0f},
    {"PowerShot A10", {"Canon PowerShot A10"}, S::Ccd,
     1344, 968, {12, 6, 1280, 960}, 1280, 960, kRggb, 3, "RGBG", 32, 1023,
     {{10566, -3652, -1129}, {-6552, 14662, 2006}, {-2197, 2581, 7670}, {0, 0, 0}}, true,
     {2.0574f, 1.0000f, 1.2007f, 1.0000f}, RawEncoding::CanonCompressed, 1, L::ColorBalance, false, 1.0f},
    {"PowerShot A20", {"Canon PowerShot A20"}, S::Ccd,
     1664, 1208, {12, 6, 1600, 1200}, 1600, 1200, kRggb, 3, "RGBG", 32, 1023,
     {{10566, -3652, -1129}, {-6552, 14662, 2006}, {-2197, 2581, 7670}, {0, 0, 0}}, true,
     {2.0574f, 1.0000f, 1.2007f, 1.0000f}, RawEncoding::CanonCompressed, 1, L::ColorBalance, false, 1.0f},
    {"PowerShot S10", {"Canon PowerShot S10"}, S::Ccd,
     1664, 1208, {12, 6, 1600, 1200}, 1600, 1200, kRggb, 3, "RGBG", 32, 1023,
     {{10566, -3652, -1129}, {-6552, 14662, 2006}, {-2197, 2581, 7670}, {0, 0, 0}}, true,
     {2.0574f, 1.0000f, 1.2007f, 1.0000f}, RawEncoding::CanonCompressed, 0, L::ColorBalance, false, 1.0f},
    {"PowerShot S20", {"Canon PowerShot S20"}, S::Ccd,
     2144, 1560, {4, 8, 2088, 1550}, 2048, 1536, kRggb, 3, "RGBG", 32, 1023,
     {{10566, -3652, -1129}, {-6552, 14662, 2006}, {-2197, 2581, 7670}, {0, 0, 0}}, true,
     {2.0574f, 1.0000f, 1.2007f, 1.0000f}, RawEncoding::CanonCompressed, 0, L::ColorBalance, false, 1.0f},
    {"PowerShot S30", {"Canon PowerShot S30"}, S::Ccd,
     2144, 1560, {4, 8, 2088, 1550}, 2048, 1536, kRggb, 3, "RGBG", 32, 1023,
     {{10566, -3652, -1129}, {-6552, 14662, 2006}, {-2197, 2581, 7670}, {0, 0, 0}}, false,
     {2.0574f, 1.0000f, 1.2007f, 1.0000f}, RawEncoding::CanonCompressed, 1, L::ColorInfo2Newer, true, 1.0f},
    {"PowerShot S40", {"Canon PowerShot S40"}, S::Ccd,
     2376, 1728, {12, 6, 2312, 1720}, 2272, 1704, kRggb, 3, "RGBG", 32, 1023,
     {{8510, -2487, -940}, {-6869, 14231, 2900}, {-2318, 2829, 9013}, {0, 0, 0}}, false,
     {2.3722f, 1.0000f, 1.0403f, 1.0000f}, RawEncoding::CanonCompressed, 2, L::ColorInfo2Newer, true, 1.0f},
    {"PowerShot S100", {"Canon PowerShot S100", "Canon Digital IXUS", "Canon IXY DIGITAL"}, S::Ccd,
     1664, 1208, {12, 6, 1600, 1200}, 1600, 1200, kRggb, 3, "RGBG", 32, 1023,
     {{10566, -3652, -1129}, {-6552, 14662, 2006}, {-2197, 2581, 7670}, {0, 0, 0}}, true,
     {2.0574f, 1.0000f, 1.2007f, 1.0000f}, RawEncoding::CanonCompressed, 0, L::ColorBalance, false, 1.0f},
    {"PowerShot S110", {"Canon PowerShot S110", "Canon DIGITAL IXUS v", "Canon IXY DIGITAL 200"}, S::Ccd,
     1664, 1208, {12, 6, 1600, 1200}, 1600, 1200, kRggb, 3, "RGBG", 32, 1023,
     {{10566, -3652, -1129}, {-6552, 14662, 2006}, {-2197, 2581, 7670}, {0, 0, 0}}, true,
     {2.0574f, 1.0000f, 1.2007f, 1.0000f}, RawEncoding::CanonCompressed, 1, L::ColorBalance, false, 1.0f},
    {"PowerShot S300", {"Canon PowerShot S300", "Canon Digital IXUS 300", "Canon IXY DIGITAL 300"}, S::Ccd,
     1664, 1208, {12, 6, 1600, 1200}, 1600, 1200, kRggb, 3, "RGBG", 32, 1023,
     {{10566, -3652, -1129}, {-6552, 14662, 2006}, {-2197, 2581, 7670}, {0, 0, 0}}, true,
     {2.0574f, 1.0000f, 1.2007f, 1.0000f}, RawEncoding::CanonCompressed, 2, L::ColorBalance, false, 1.0f},
    {"PowerShot G1", {"Canon PowerShot G1"}, S::Ccd,
     2144, 1560, {4, 8, 2088, 1550}, 2048, 1536, 0xb4b4b4b4, 4, "GMCY", 32, 1023,
     {{-4778, 9467, 2172}, {4743, -1141, 4344}, {-5146, 9908, 6077}, {-1566, 11051, 557}}, false,
     {1.0000f, 0.9004f, 0.6267f, 0.7169f}, RawEncoding::CanonCompressed, 0, L::ColorInfo2Older, true, 1.0f},
    {"PowerShot G2", {"Canon PowerShot G2"}, S::Ccd,
     2376, 1728, {12, 6, 2312, 1720}, 2272, 1704, kRggb, 3, "RGBG", 32, 1023,
     {{9087, -2693, -1049}, {-6715, 14382, 2537}, {-2291, 2819, 7790}, {0, 0, 0}}, false,
     {2.2413f, 1.0000f, 1.1797f, 1.0000f}, RawEncoding::CanonCompressed, 2, L::ColorInfo2Newer, true, 1.0f},
    {"PowerShot Pro70", {"Canon PowerShot Pro70"}, S::Ccd,
     1552, 1024, {0, 0, 1552, 1024}, 1536, 1024, 0x1e4b4e1b, 4, "GMCY", 34, 1023,
     {{-4155, 9818, 1529}, {3939, -25, 4522}, {-5521, 9870, 6610}, {-2238, 10873, 1342}}, false,
     {1.0000f, 0.8717f, 0.6374f, 0.7381f}, RawEncoding::Packed10, 0, L::ColorBalance, true, 1.0f},
    {"PowerShot Pro90 IS", {"Canon PowerShot Pro90 IS"}, S::Ccd,
     1944, 1416, {0, 0, 1896, 1416}, 1856, 1392, 0xb4b4b4b4, 4, "GMCY", 32, 1023,
     {{-4963, 9896, 2235}, {4642, -987, 4294}, {-5162, 10011, 5859}, {-1770, 11230, 577}}, false,
     {1.0000f, 0.9398f, 0.6629f, 0.7481f}, RawEncoding::CanonCompressed, 0, L::ColorInfo2Older, true, 1.0f},
    {"EOS D30", {"Canon EOS D30"}, S::Cmos,
     2224, 1456, {48, 6, 2176, 1448}, 2160, 1440, kRggb, 3, "RGBG", 128, 4095,
     {{9805, -2689, -1312}, {-5803, 13064, 3068}, {-2438, 3075, 8775}, {0, 0, 0}}, false,
     {2.0933f, 1.0000f, 1.0560f, 1.0000f}, RawEncoding::CanonCompressedLowBits, 0, L::ColorBalance, true, 1.0f},
};

constexpr unsigned kModelCount = sizeof kModels / sizeof kModels[0];

// Case-insensitive equality that ignores trailing blanks on either side.
bool SameName(const char* a, const char* b) {
  size_t la = std::strlen(a), lb = std::strlen(b);
  while (la && a[la - 1] == ' ') --la;
  while (lb && b[lb - 1] == ' ') --lb;
  // Whole names must agree, not just a prefix. Otherwise "PowerShot S100" would match the
  // "PowerShot S10" row, which comes earlier in the table.
  if (la != lb) return false;
  // The casts matter: tolower is undefined for the negative values that a signed char gives for
  // bytes above 127.
  for (size_t i = 0; i < la; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool MatchesModel(const CameraModel& m, const char* wanted) {
  for (const char* name : m.ciffModels) {
    // Unused slots are null and follow the names, so the first null ends the row's list.
    if (!name) break;
    if (SameName(name, wanted)) return true;
    // Skips six characters without checking them, so "Canon EOS D30" is also tried as "EOS D30". A
    // new row must keep that prefix: any other name would be compared from its middle, and a
    // shorter one read past its end.
    const char* bare = name + std::strlen("Canon ");  // every table name starts so
    if (SameName(bare, wanted)) return true;
  }
  return false;
}

}  // namespace

const CameraModel* CameraModels(unsigned* count) {
  // Callers that need only the table may pass null for the count.
  if (count) *count = kModelCount;
  return kModels;
}

// Regional names lead to the same row: "Canon IXY DIGITAL 200" finds the PowerShot S110. A null or
// unknown name gives nullptr, so the result must be checked before use.
const CameraModel* FindCameraModel(const char* ciffModel) {
  if (!ciffModel) return nullptr;
  for (const CameraModel& m : kModels)
    if (MatchesModel(m, ciffModel)) return &m;
  return nullptr;
}

CameraModel GenericCameraModel(uint32_t rawWidth, uint32_t rawHeight, bool lowBits) {
  // Starts with the whole frame visible and 10-bit values. The matrix and daylight multipliers
  // equal those of the PowerShot S30 row, and the matrix is flagged as borrowed. The recorded size
  // stays 0 until the crop is settled below.
  CameraModel m = {"Unknown Canon camera", {}, S::Ccd,
                   rawWidth, rawHeight, {0, 0, rawWidth, rawHeight}, 0, 0, kRggb, 3, "RGBG", 0, 1023,
                   {{10566, -3652, -1129}, {-6552, 14662, 2006}, {-2197, 2581, 7670}, {0, 0, 0}}, true,
                   {2.0574f, 1.0000f, 1.2007f, 1.0000f}, RawEncoding::CanonCompressed, 0, L::ColorBalance, true, 1.0f};
  // A known sensor size brings its border with it.
  for (const CameraModel& k : kModels) {
    if (k.encoding == RawEncoding::Packed10) continue;
    // Rows of cameras that wrote no raw CRW hold only estimated geometry, so they are passed over.
    // For 2144 x 1560 the S20 row is skipped and the S30 row supplies the crop {4, 8, 2088, 1550};
    // for 1664 x 1208 no row qualifies and the whole frame stays visible.
    if (k.rawWidth == rawWidth && k.rawHeight == rawHeight && k.wroteCrw) {
      // Only the crop is copied. The filter word counts from the crop's corner, and the crops that
      // can be chosen here all have even left and top, so R G G B keeps its place in the raw
      // frame.
      m.crop = k.crop;
      break;
    }
  }
  // Must follow the search, since the crop may have changed: a 2144 x 1560 frame is recorded as
  // 2088 x 1550, not as the S30's own 2048 x 1536.
  m.recordedWidth = m.crop.width;
  m.recordedHeight = m.crop.height;
  // Two extra low bits turn 10-bit values into 12-bit ones, so the largest value rises from 1023
  // to 4095. Encoding and white level have to change together.
  if (lowBits) {
    m.encoding = RawEncoding::CanonCompressedLowBits;
    m.whiteLevel = 4095;
  }
  return m;
}
