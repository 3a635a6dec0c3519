#include "tools/crwgen/CrwGenerator.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "develop/pssdk/ciff/CanonExposure.h"
#include "develop/pssdk/ciff/CiffTags.h"
#include "develop/pssdk/ciff/CiffWriter.h"
#include "develop/pssdk/process/CameraDevelopParams.h"
#include "develop/pssdk/process/CmygDevelopParams.h"
#include "develop/pssdk/process/MosaicScene.h"
#include "develop/pssdk/process/SyntheticScene.h"
#include "develop/pssdk/raw/CameraTable.h"
#include "develop/pssdk/raw/RawEncoder.h"
#include "tools/crwgen/CameraLens.h"
#include "tools/crwgen/JpegWriter.h"

namespace {

constexpr uint32_t kGenericWidth = 640, kGenericHeight = 480;
constexpr uint32_t kMaxSide = 0xFFFF;

struct Camera {
  bool known = false;
  CameraModel model{};
  std::string ciffModel;  // as written in 0x080A
};

Camera CameraFor(const CrwSpec& spec) {
  Camera cam;
  if (const CameraModel* m = FindCameraModel(spec.model.c_str())) {
    cam.known = true;
    cam.model = *m;
    cam.ciffModel = m->ciffModels[0] ? m->ciffModels[0] : spec.model;
    return cam;
  }
  uint32_t w = spec.width ? spec.width : kGenericWidth;
  uint32_t h = spec.height ? spec.height : kGenericHeight;
  cam.model = GenericCameraModel(w, h);
  cam.ciffModel = spec.model;
  return cam;
}

std::vector<uint8_t> I16Array(const CiffHeapWriter& heap, const std::vector<int16_t>& values) {
  CiffBytes b = heap.Bytes();
  for (int16_t v : values) b.i16(v);
  return std::move(b.bytes());
}

// Canon's codes for a speed factor of 2^(code / 32).
int16_t SpeedFactorCode(double factor) { return int16_t(std::lround(32 * std::log2(factor))); }

std::vector<uint8_t> ShotInfo(const CiffHeapWriter& heap, const CrwSpec& spec) {
  using namespace ciff::shot;
  std::vector<int16_t> v(kCount, 0);
  v[0] = int16_t(kCount * 2);
  v[kAutoIso] = SpeedFactorCode(spec.autoIsoPercent / 100.0);
  v[kBaseIso] = int16_t(SpeedFactorCode(spec.iso / 50.0) + 4 * 32);
  v[kTargetAperture] = v[kFNumber] = ciff::ApertureToCode(spec.aperture);
  int16_t tv = spec.exposureTime > 0 ? ciff::CanonEvFromValue(-std::log2(double(spec.exposureTime))) : 0;
  v[kExposureTime] = v[kActualExposureTime] = tv;
  v[kWhiteBalance] = int16_t(spec.whiteBalanceMode);
  if (spec.flash) v[kFlashGuide] = int16_t(std::lround(spec.flashGuideNumber * 32));
  return I16Array(heap, v);
}

// The camera settings' speed: "auto" (15) when the camera chose a factor,
// else the set speed in the table codes 16-19 (50-400) or, beyond them, as
// 0x4000 plus the speed.
int16_t CameraIsoCode(const CrwSpec& spec) {
  if (spec.autoIsoPercent != 100) return 15;
  switch (spec.iso) {
    case 50: return 16;
    case 100: return 17;
    case 200: return 18;
    case 400: return 19;
    default: return int16_t(0x4000 | (spec.iso & 0x3FFF));
  }
}

std::vector<uint8_t> CameraSettings(const CiffHeapWriter& heap, const CrwSpec& spec, const std::string& ciffModel) {
  using namespace ciff::settings;
  std::vector<int16_t> v(kCount, 0);
  v[0] = int16_t(kCount * 2);
  v[kFlashMode] = spec.flash ? 2 : 0;  // on / off
  v[kFlashActivity] = spec.flash ? 1 : 0;
  v[kCameraIso] = CameraIsoCode(spec);
  v[kFocalUnits] = int16_t(LensFor(ciffModel).focalUnits);
  return I16Array(heap, v);
}

// Four u16: focal type (1 fixed, 2 zoom), focal length in the camera's focal
// units, focal plane width and height (0: not recorded).
std::vector<uint8_t> FocalLength(const CiffHeapWriter& heap, const CrwSpec& spec, const std::string& ciffModel) {
  CameraLens lens = LensFor(ciffModel);
  float mm = spec.focalLength > 0 ? spec.focalLength : lens.wideMm;
  long units = std::lround(double(mm) * lens.focalUnits);
  if (units < 0 || units > 0xFFFF) throw std::invalid_argument("focal length out of range");
  return heap.Bytes().u16(lens.zoom ? 2 : 1).u16(uint16_t(units)).u16(0).u16(0).bytes();
}

// A record as damaged files have it: its first bytes only.
std::vector<uint8_t> Cut(const CrwSpec& spec, uint16_t type, std::vector<uint8_t> data) {
  for (const auto& cut : spec.cutRecords)
    if ((cut.first & ciff::kIdMask) == type && cut.second < data.size()) data.resize(cut.second);
  return data;
}

std::vector<uint8_t> SensorInfo(const CiffHeapWriter& heap, const CameraModel& m) {
  using namespace ciff::sensor;
  std::vector<int16_t> v(kCount, 0);
  v[0] = int16_t(kCount * 2);
  v[kWidth] = int16_t(m.rawWidth);
  v[kHeight] = int16_t(m.rawHeight);
  v[kLeft] = int16_t(m.crop.left);
  v[kTop] = int16_t(m.crop.top);
  v[kRight] = int16_t(m.crop.left + m.crop.width - 1);
  v[kBottom] = int16_t(m.crop.top + m.crop.height - 1);
  return I16Array(heap, v);
}

// The as-shot levels, R G G B: given, else the table's daylight balance.
void AsShotLevels(const CrwSpec& spec, const CameraModel& m, int16_t out[4]) {
  for (int c = 0; c < 4; ++c) {
    float mul = m.daylightWb[c == 3 ? 2 : c == 2 ? 3 : c];
    if (!(mul > 0)) mul = 1;
    out[c] = spec.whiteBalance[0] ? int16_t(spec.whiteBalance[c]) : int16_t(std::lround(std::fmin(mul, 30.f) * 1024));
  }
}

// Count, then the R G G B sets: auto (as shot), daylight, shade, cloudy,
// tungsten, fluorescent, flash, custom, kelvin.
std::vector<uint8_t> ColorBalance(const CiffHeapWriter& heap, const CrwSpec& spec, const CameraModel& m) {
  const int kSets = 9;
  std::vector<int16_t> v(1 + 4 * kSets, 0);
  v[0] = int16_t(v.size() * 2);
  CrwSpec daylight = spec;
  daylight.whiteBalance[0] = 0;
  int16_t levels[4];
  AsShotLevels(daylight, m, levels);
  for (int set = 0; set < kSets; ++set)
    for (int c = 0; c < 4; ++c) v[1 + set * 4 + c] = levels[c];
  AsShotLevels(spec, m, levels);
  for (int c = 0; c < 4; ++c) v[1 + c] = levels[c];
  return I16Array(heap, v);
}

// The sensor's columns right of the image are masked too, as readers expect
// when they measure the black level on both sides: repeat the left mask there,
// or, without one, write the black level with a dither of mean zero.
void MaskRightColumns(const CameraModel& m, CfaImage& frame) {
  uint32_t right = m.crop.left + m.crop.width;
  static const int kDither[4] = {-1, 0, 1, 0};
  for (uint32_t y = 0; y < frame.height; ++y)
    for (uint32_t x = right; x < frame.width; ++x)
      frame.at(x, y) = m.crop.left >= 2 ? frame.at((x - right) % (m.crop.left & ~1u), y)
                                        : uint16_t(std::max(0, m.blackLevel + kDither[(x + 3 * y) & 3]));
}

// The older PowerShots keep their levels in 0x102C instead of a colour
// balance table: G1 and Pro90 IS after 120 bytes as B G R G (first word above
// 512), G2, S30 and S40 after 100 bytes as G R B G.
enum class LevelsRecord { ColorBalance, ColorInfo2Older, ColorInfo2Newer };

LevelsRecord LevelsRecordFor(const std::string& ciffModel) {
  for (const char* m : {"Canon PowerShot G1", "Canon PowerShot Pro90 IS"})
    if (ciffModel == m) return LevelsRecord::ColorInfo2Older;
  for (const char* m : {"Canon PowerShot G2", "Canon PowerShot S30", "Canon PowerShot S40"})
    if (ciffModel == m) return LevelsRecord::ColorInfo2Newer;
  return LevelsRecord::ColorBalance;
}

std::vector<uint8_t> ColorInfo2(const CiffHeapWriter& heap, bool older, const int16_t rggb[4]) {
  const size_t at = older ? 120 : 100;
  CiffBytes b = heap.Bytes();
  b.u16(older ? 640 : 100);
  while (b.bytes().size() < at) b.u8(0);
  const int16_t r = rggb[0], g = rggb[1], g2 = rggb[2], bl = rggb[3];
  const int16_t olderOrder[4] = {bl, g2, r, g}, newerOrder[4] = {g, r, bl, g2};
  for (int16_t v : older ? olderOrder : newerOrder) b.i16(v);
  while (b.bytes().size() < at + 16) b.u8(0);
  return std::move(b.bytes());
}

std::vector<uint8_t> RawRecord(const Camera& cam, const crwprocess::SyntheticScene& visible, int table) {
  CfaImage frame;
  if (cam.model.colors == 4) {
    crwprocess::CmygDevelopParams params = crwprocess::CmygDevelopParamsFor(cam.model);
    frame = crwprocess::SynthesizeRaw(visible.rgb.data(), params, cam.model.rawWidth, cam.model.rawHeight);
  } else {
    crwprocess::DevelopParams params = crwprocess::DevelopParamsFor(cam.model);
    frame = crwprocess::SynthesizeRaw(visible.rgb.data(), params, cam.model.rawWidth, cam.model.rawHeight);
  }
  MaskRightColumns(cam.model, frame);
  return EncodeRaw(frame, cam.model, table);
}

}  // namespace

std::vector<uint8_t> GenerateCrw(const CrwSpec& spec) {
  Camera cam = CameraFor(spec);
  uint32_t width = spec.width ? spec.width : cam.model.crop.width;
  uint32_t height = spec.height ? spec.height : cam.model.crop.height;
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
    throw std::invalid_argument("picture size out of range");
  if (spec.jpegDivisor == 0) throw std::invalid_argument("JPEG divisor 0");
  int table = spec.huffmanTable >= 0 ? spec.huffmanTable : cam.model.huffmanTable;
  const ByteView::Order order = spec.order;

  CiffHeapWriter exif(order);
  exif.AddData(ciff::kMakeModel, exif.Bytes().text("Canon").text(cam.ciffModel).bytes());
  exif.AddData(ciff::kShotInfo, Cut(spec, ciff::kShotInfo, ShotInfo(exif, spec)));
  exif.AddData(ciff::kCameraSettings,
               Cut(spec, ciff::kCameraSettings, CameraSettings(exif, spec, cam.ciffModel)));
  exif.AddInRecord(ciff::kFocalLength, Cut(spec, ciff::kFocalLength, FocalLength(exif, spec, cam.ciffModel)));
  exif.AddData(ciff::kSensorInfo, SensorInfo(exif, cam.model));
  LevelsRecord levels = LevelsRecordFor(cam.ciffModel);
  if (levels == LevelsRecord::ColorBalance) {
    exif.AddData(ciff::kColorBalance, ColorBalance(exif, spec, cam.model));
  } else {
    int16_t rggb[4];
    AsShotLevels(spec, cam.model, rggb);
    exif.AddData(ciff::kColorInfo2, ColorInfo2(exif, levels == LevelsRecord::ColorInfo2Older, rggb));
  }
  exif.AddData(ciff::kDecoderTable, exif.Bytes().u32(uint32_t(table)).u32(0).u32(0).u32(0).bytes());
  exif.AddData(ciff::kTimeStamp, exif.Bytes()
                                     .u32(spec.time)
                                     .u32(uint32_t(spec.writeZone ? spec.zoneSeconds : 0))
                                     .u32(spec.writeZone ? 0x80000000u : 0)
                                     .bytes());
  exif.AddInRecord(ciff::kFlashInfo,
                   exif.Bytes().f32(spec.flash ? spec.flashGuideNumber : 0).f32(0).bytes());

  CiffHeapWriter specification(order);
  specification.AddData(ciff::kFirmware, specification.Bytes().text(spec.firmware, 32).bytes());
  specification.AddData(ciff::kOwner, specification.Bytes().text(spec.owner, 32).bytes());
  specification.AddData(ciff::kImageType,
                        specification.Bytes().text("CRW:" + cam.ciffModel + " CCD RAW", 32).bytes());

  CiffHeapWriter props(order);
  props.AddInRecord(ciff::kTargetImageType, props.Bytes().u16(0).bytes());
  props.AddInRecord(ciff::kFileNumber, props.Bytes().u32(1000001).bytes());
  props.AddData(ciff::kImageInfo, Cut(spec, ciff::kImageInfo,
                                      props.Bytes()
                                          .u32(width)
                                          .u32(height)
                                          .f32(1.0f)
                                          .u32(uint32_t(spec.rotation))
                                          .u32(8)    // component bits
                                          .u32(24)   // colour bits
                                          .u32(1)    // colour, not black and white
                                          .bytes()));
  props.AddHeap(ciff::kCameraSpecification, specification);
  props.AddHeap(ciff::kExifInformation, exif);

  crwprocess::SyntheticScene scene = crwprocess::MakeSyntheticScene(width, height);
  if (spec.flatLevel >= 0) std::fill(scene.rgb.begin(), scene.rgb.end(), uint8_t(spec.flatLevel));
  CiffHeapWriter root(order);
  // Readers find the raw data right after the header, so it comes first.
  if (spec.withRaw) {
    crwprocess::SyntheticScene visible =
        cam.known && (width != cam.model.crop.width || height != cam.model.crop.height)
            ? crwprocess::MakeSyntheticScene(cam.model.crop.width, cam.model.crop.height)
            : scene;
    if (spec.flatLevel >= 0) std::fill(visible.rgb.begin(), visible.rgb.end(), uint8_t(spec.flatLevel));
    root.AddData(ciff::kRawData, RawRecord(cam, visible, table));
  }
  if (spec.withJpeg) {
    uint32_t jw = (width + spec.jpegDivisor - 1) / spec.jpegDivisor;
    uint32_t jh = (height + spec.jpegDivisor - 1) / spec.jpegDivisor;
    root.AddData(ciff::kJpeg, EncodeJpeg(scene.rgb, width, height, jw, jh));
  }
  root.AddHeap(ciff::kImageProps, props);
  return BuildCiffFile(root);
}

std::string SampleFileName(const std::string& modelName) {
  std::string name;
  for (char c : modelName) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    name.push_back(plain ? c : '_');
  }
  return name + ".crw";
}

std::vector<const CameraModel*> SampleModels() {
  unsigned count = 0;
  const CameraModel* models = CameraModels(&count);
  std::vector<const CameraModel*> out;
  for (unsigned i = 0; i < count; ++i)
    if (models[i].wroteCrw) out.push_back(&models[i]);
  return out;
}

std::vector<const CameraModel*> SupportedModels() {
  unsigned count = 0;
  const CameraModel* models = CameraModels(&count);
  std::vector<const CameraModel*> out;
  for (unsigned i = 0; i < count; ++i) out.push_back(&models[i]);
  return out;
}
