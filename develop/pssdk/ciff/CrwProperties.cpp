#include "develop/pssdk/ciff/CrwProperties.h"

#include <cmath>

#include "develop/pssdk/ciff/CanonExposure.h"
#include "develop/pssdk/ciff/CiffDocument.h"
#include "develop/pssdk/ciff/CiffTags.h"
#include "develop/pssdk/psCException.h"

namespace {

// Text up to its first NUL or the end of the record.
std::string TextAt(ByteView data, size_t at) {
  std::string text;
  for (size_t i = at; i < data.size(); ++i) {
    uint8_t c = data.u8(i);
    if (c == 0) break;
    text.push_back(char(c));
  }
  return text;
}

bool HasI16(ByteView data, int index) { return data.has(size_t(index) * 2, 2); }
int16_t I16(ByteView data, int index) { return data.i16(size_t(index) * 2); }

void ReadMakeModel(ByteView data, CrwProperties& p) {
  p.make = TextAt(data, 0);
  p.model = TextAt(data, p.make.size() + 1);
}

void ReadTimeStamp(ByteView data, CrwProperties& p) {
  if (!data.has(0, 4)) return;
  p.hasTime = true;
  p.time = data.u32(0);
  if (data.has(8, 4)) {
    p.zoneSeconds = int32_t(data.u32(4));
    p.hasZone = (data.u32(8) & 0x80000000u) != 0;
  }
}

void ReadImageInfo(ByteView data, CrwProperties& p) {
  if (!data.has(0, 8)) return;
  p.width = data.u32(0);
  p.height = data.u32(4);
  if (data.has(8, 4)) {
    float aspect = data.f32(8);
    if (std::isfinite(aspect) && aspect > 0) p.pixelAspect = aspect;
  }
  if (data.has(12, 4)) {
    p.rotation = int32_t(data.u32(12));
    p.hasRotation = true;
  }
}

// Canon's speed codes: 2^(code / 32 - 4) * 50 ISO, the automatic factor 2^(code / 32).
double SpeedFromCode(int16_t code) { return std::pow(2.0, code / 32.0 - 4) * 50; }

void ReadShotInfo(ByteView data, CrwProperties& p) {
  using namespace ciff::shot;
  if (HasI16(data, kBaseIso)) {
    int16_t code = I16(data, kBaseIso);
    if (code != 0) {
      p.isoSpeed = float(std::round(SpeedFromCode(code)));
      double factor = HasI16(data, kAutoIso) ? std::pow(2.0, I16(data, kAutoIso) / 32.0) : 1;
      p.usedIsoSpeed = float(SpeedFromCode(code) * factor);
    }
  }
  // The f-number of the exposure if the camera wrote it, else the target.
  int16_t aperture = HasI16(data, kFNumber) ? I16(data, kFNumber) : 0;
  if (aperture != 0) p.fNumber = float(std::pow(2.0, ciff::CanonEvToValue(aperture) / 2));
  if (aperture == 0 && HasI16(data, kTargetAperture)) aperture = I16(data, kTargetAperture);
  if (aperture != 0) p.aperture = ciff::ApertureFromCode(aperture);
  if (HasI16(data, kExposureTime)) {
    int16_t code = I16(data, kExposureTime);
    if (code != 0) p.exposureTime = float(std::pow(2.0, -ciff::CanonEvToValue(code)));
  }
  if (HasI16(data, kActualExposureTime)) {
    int16_t code = I16(data, kActualExposureTime);
    if (code != 0) p.actualExposureTime = float(std::pow(2.0, -ciff::CanonEvToValue(code)));
  }
  if (HasI16(data, kWhiteBalance)) {
    int16_t mode = I16(data, kWhiteBalance);
    // Negative codes mean the camera did not say.
    p.hasWhiteBalanceMode = mode >= 0;
    if (p.hasWhiteBalanceMode) p.whiteBalanceMode = mode;
  }
  if (HasI16(data, kFlashGuide) && p.flashGuideNumber == 0) {
    int16_t guide = I16(data, kFlashGuide);
    if (guide > 0) p.flashGuideNumber = guide / 32.0f;
  }
}

// The speed set on the camera: table codes 16-20 for ISO 50-800, or the
// speed itself above 0x4000; 0 for "auto" and codes without a speed.
int CameraSetSpeed(int16_t code) {
  if (code > 0 && (code & 0x4000)) return code & 0x3FFF;
  static const int kTable[] = {50, 100, 200, 400, 800};
  return code >= 16 && code <= 20 ? kTable[code - 16] : 0;
}

void ReadCameraSettings(ByteView data, CrwProperties& p) {
  using namespace ciff::settings;
  if (HasI16(data, kFlashActivity)) p.flashFired = I16(data, kFlashActivity) > 0;
  // A speed set by hand is the speed used; "auto" leaves it to the shot record.
  if (HasI16(data, kCameraIso)) {
    int speed = CameraSetSpeed(I16(data, kCameraIso));
    if (speed > 0) p.usedIsoSpeed = float(speed);
  }
  if (HasI16(data, kFocalUnits) && I16(data, kFocalUnits) > 0)
    p.focalUnits = uint16_t(I16(data, kFocalUnits));
}

// Stored in the record itself; a record cut short leaves the length unknown.
void ReadFocalLength(ByteView data, CrwProperties& p) {
  using namespace ciff::focal;
  if (HasI16(data, kLength)) p.focalLength = data.u16(size_t(kLength) * 2);
}

void ReadSensor(ByteView data, CrwProperties& p) {
  using namespace ciff::sensor;
  if (!HasI16(data, kBottom)) return;
  p.hasSensor = true;
  p.sensor.width = uint16_t(I16(data, kWidth));
  p.sensor.height = uint16_t(I16(data, kHeight));
  p.sensor.left = uint16_t(I16(data, kLeft));
  p.sensor.top = uint16_t(I16(data, kTop));
  p.sensor.right = uint16_t(I16(data, kRight));
  p.sensor.bottom = uint16_t(I16(data, kBottom));
}

// Preset order of the colour balance table, indexed by the shot record's
// white balance setting (Canon's numbering).
int ColourBalanceSlot(int whiteBalance) {
  static const int kSlot[] = {0, 1, 3, 4, 5, 6, 7, 0, 2, 8};
  return whiteBalance >= 0 && whiteBalance < 10 ? kSlot[whiteBalance] : 0;
}

void ReadColourBalance(ByteView data, int whiteBalance, CrwProperties& p) {
  size_t at = 2 + size_t(ColourBalanceSlot(whiteBalance)) * 8;
  if (!data.has(at, 8)) at = 2;
  if (!data.has(at, 8)) return;
  for (int c = 0; c < 4; ++c) p.whiteBalance[c] = data.u16(at + size_t(c) * 2);
  p.hasWhiteBalance = p.whiteBalance[0] && p.whiteBalance[1] && p.whiteBalance[3];
}

// The PowerShots that write no colour balance table keep their as-shot
// levels in 0x102C: after 118 bytes in the older layout (first word above
// 512: Pro90 IS, G1) as B G R G, after 98 bytes in the newer (G2, S30, S40)
// as G R B G; both counted after the first word.
void ReadColourInfo2(ByteView data, CrwProperties& p) {
  if (!data.has(0, 2)) return;
  bool older = data.u16(0) > 512;
  size_t at = older ? 120 : 100;
  if (!data.has(at, 8)) return;
  uint16_t v[4];
  for (int i = 0; i < 4; ++i) v[i] = data.u16(at + size_t(i) * 2);
  // Position in the record of R, G, G, B.
  static const int kOlder[4] = {2, 3, 1, 0}, kNewer[4] = {1, 0, 3, 2};
  const int* order = older ? kOlder : kNewer;
  for (int c = 0; c < 4; ++c) p.whiteBalance[c] = v[order[c]];
  p.hasWhiteBalance = p.whiteBalance[0] && p.whiteBalance[1] && p.whiteBalance[3];
}

void ReadFlashInfo(ByteView data, CrwProperties& p) {
  if (!data.has(0, 4)) return;
  float guide = data.f32(0);
  if (std::isfinite(guide) && guide > 0) p.flashGuideNumber = guide;
}

CrwProperties Interpret(const CiffDocument& doc);

}  // namespace

CrwProperties ReadCrwProperties(ByteView file) {
  return ReadCrwProperties(CiffDocument::Parse(file));
}

CrwProperties ReadCrwProperties(const CiffDocument& doc) {
  try {
    return Interpret(doc);
  } catch (const ByteViewError&) {
    throw psCException(kPsBadCiff, __FILE__, __LINE__);
  }
}

namespace {

CrwProperties Interpret(const CiffDocument& doc) {
  CrwProperties p;
  p.order = doc.order();
  auto find = [&doc](uint16_t id) { return doc.Find(id); };
  if (auto r = find(ciff::kMakeModel)) ReadMakeModel(r->data, p);
  if (auto r = find(ciff::kOwner)) p.owner = TextAt(r->data, 0);
  if (auto r = find(ciff::kFirmware)) p.firmware = TextAt(r->data, 0);
  if (auto r = find(ciff::kTimeStamp)) ReadTimeStamp(r->data, p);
  if (auto r = find(ciff::kImageInfo)) ReadImageInfo(r->data, p);
  if (auto r = find(ciff::kFlashInfo)) ReadFlashInfo(r->data, p);
  int whiteBalance = 0;
  if (auto r = find(ciff::kShotInfo)) {
    ReadShotInfo(r->data, p);
    if (HasI16(r->data, ciff::shot::kWhiteBalance))
      whiteBalance = I16(r->data, ciff::shot::kWhiteBalance);
  }
  if (auto r = find(ciff::kCameraSettings)) ReadCameraSettings(r->data, p);
  if (auto r = find(ciff::kFocalLength)) ReadFocalLength(r->data, p);
  if (auto r = find(ciff::kColourBalance))
    ReadColourBalance(r->data, whiteBalance, p);
  else if (auto r = find(ciff::kColourInfo2))
    ReadColourInfo2(r->data, p);
  if (auto r = find(ciff::kSensorInfo)) ReadSensor(r->data, p);
  if (auto r = find(ciff::kDecoderTable)) {
    if (r->data.has(0, 4)) {
      p.hasDecoderTable = true;
      p.decoderTable = r->data.u32(0);
    }
  }
  if (auto r = find(ciff::kRawData)) {
    p.raw = r->data;
    p.rawFileOffset = r->sourceOffset;
    p.rawFileLength = r->sourceLength;
  }
  if (auto r = find(ciff::kJpeg)) p.jpeg = r->data;
  return p;
}

}  // namespace

float FlashValue(const CrwProperties& props) {
  if (!props.flashFired) return 0;
  return props.flashGuideNumber > 0 ? props.flashGuideNumber : 1;
}
