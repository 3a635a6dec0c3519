#include "tools/crwgen/CrwGenerator.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "develop/pssdk/ciff/CanonExposure.h"
#include "develop/pssdk/ciff/CiffTags.h"
#include "tools/crwgen/CiffWriter.h"
#include "develop/pssdk/process/CameraDevelopParams.h"
#include "develop/pssdk/process/CmygDevelopParams.h"
#include "tools/crwgen/MosaicScene.h"
#include "tools/crwgen/SyntheticScene.h"
#include "develop/pssdk/raw/CameraTable.h"
#include "tools/crwgen/RawEncoder.h"
#include "tools/crwgen/CameraLens.h"
#include "tools/crwgen/JpegWriter.h"

namespace {

constexpr uint32_t kGenericWidth = 640, kGenericHeight = 480;
constexpr uint32_t kMaxSide = 0xFFFF;

struct Camera {
  CameraModel model{};
  std::string ciffModel;  // as written in 0x080A
};

Camera CameraFor(const CrwSpec& spec) {
  Camera cam;
  if (const CameraModel* m = FindCameraModel(spec.model.c_str())) {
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
  int16_t tv =
      spec.exposureTime > 0 ? ciff::CanonEvFromValue(-std::log2(double(spec.exposureTime))) : 0;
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
    case 50:
      return 16;
    case 100:
      return 17;
    case 200:
      return 18;
    case 400:
      return 19;
    default:
      return int16_t(0x4000 | (spec.iso & 0x3FFF));
  }
}

std::vector<uint8_t> CameraSettings(const CiffHeapWriter& heap, const CrwSpec& spec,
                                    const std::string& ciffModel) {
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
std::vector<uint8_t> FocalLength(const CiffHeapWriter& heap, const CrwSpec& spec,
                                 const std::string& ciffModel) {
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
    out[c] = spec.whiteBalance[0] ? int16_t(spec.whiteBalance[c])
                                  : int16_t(std::lround(std::fmin(mul, 30.f) * 1024));
  }
}

// The set of the colour balance table that Canon's white balance setting
// (the shot record's code) picks.
int ColourBalanceSet(int whiteBalanceMode) {
  static const int kSet[] = {0, 1, 3, 4, 5, 6, 7, 0, 2, 8};
  return whiteBalanceMode >= 0 && whiteBalanceMode < 10 ? kSet[whiteBalanceMode] : 0;
}

// Count, then the R G G B sets: auto, daylight, shade, cloudy, tungsten,
// fluorescent, flash, custom, kelvin, and a baseline set. The as-shot levels
// stand in the set of the camera's setting, daylight in the others.
std::vector<uint8_t> ColourBalance(const CiffHeapWriter& heap, const CrwSpec& spec,
                                   const CameraModel& m) {
  const int kSets = 10;
  std::vector<int16_t> v(1 + 4 * kSets, 0);
  v[0] = int16_t(v.size() * 2);
  CrwSpec daylight = spec;
  daylight.whiteBalance[0] = 0;
  int16_t levels[4];
  AsShotLevels(daylight, m, levels);
  for (int set = 0; set < kSets; ++set)
    for (int c = 0; c < 4; ++c) v[1 + set * 4 + c] = levels[c];
  AsShotLevels(spec, m, levels);
  const int set = ColourBalanceSet(spec.whiteBalanceMode);
  for (int c = 0; c < 4; ++c) v[1 + set * 4 + c] = levels[c];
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
      frame.at(x, y) = m.crop.left >= 2
                           ? frame.at((x - right) % (m.crop.left & ~1u), y)
                           : uint16_t(std::max(0, m.blackLevel + kDither[(x + 3 * y) & 3]));
}

// The older PowerShots keep their levels in 0x102C instead of a colour
// balance table (LevelsRecord).
std::vector<uint8_t> ColourInfo2(const CiffHeapWriter& heap, bool older, const int16_t rggb[4]) {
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

std::vector<uint8_t> RawRecord(const Camera& cam, const crwprocess::SyntheticScene& visible,
                               int table) {
  CfaImage frame;
  if (cam.model.colours == 4) {
    crwprocess::CmygDevelopParams params = crwprocess::CmygDevelopParamsFor(cam.model);
    frame = crwprocess::SynthesizeRaw(visible.rgb.data(), params, cam.model.rawWidth,
                                      cam.model.rawHeight);
  } else {
    crwprocess::DevelopParams params = crwprocess::DevelopParamsFor(cam.model);
    frame = crwprocess::SynthesizeRaw(visible.rgb.data(), params, cam.model.rawWidth,
                                      cam.model.rawHeight);
  }
  MaskRightColumns(cam.model, frame);
  return EncodeRaw(frame, cam.model, table);
}

// What one file is made of, worked out once from its parameters.
struct Plan {
  const CrwSpec& spec;
  Camera cam;
  uint32_t width = 0, height = 0;                    // recorded frame
  uint32_t developedWidth = 0, developedHeight = 0;  // the whole scene
  int table = 0;
  ByteView::Order order;
};

// 0x2804: what kind of file this is.
CiffHeapWriter ImageDescriptionHeap(const Plan& p) {
  CiffHeapWriter heap(p.order);
  const std::string kind = p.cam.model.sensor == SensorKind::Cmos ? "CMOS RAW" : "CCD RAW";
  std::string bare =
      p.cam.ciffModel.rfind("Canon ", 0) == 0 ? p.cam.ciffModel.substr(6) : p.cam.ciffModel;
  heap.AddData(ciff::kFileDescription, heap.Bytes().text(bare + " " + kind, 32).bytes());
  heap.AddData(ciff::kImageType,
               heap.Bytes().text("CRW:" + p.cam.ciffModel + " " + kind, 32).bytes());
  return heap;
}

// 0x3004, inside the camera object: the body's own facts.
CiffHeapWriter CameraSpecificationHeap(const Plan& p) {
  CiffHeapWriter heap(p.order);
  heap.AddData(ciff::kFirmware, heap.Bytes().text(p.spec.firmware, 32).bytes());
  return heap;
}

// 0x2807: who made the camera, whose it is.
CiffHeapWriter CameraObjectHeap(const Plan& p) {
  CiffHeapWriter heap(p.order);
  heap.AddData(ciff::kMakeModel, heap.Bytes().text("Canon").text(p.cam.ciffModel).bytes());
  heap.AddData(ciff::kOwner, heap.Bytes().text(p.spec.owner, 32).bytes());
  heap.AddHeap(ciff::kCameraSpecification, CameraSpecificationHeap(p));
  return heap;
}

// 0x3002: the release and the exposure as shot.
CiffHeapWriter ShootingRecordHeap(const Plan& p) {
  const CrwSpec& spec = p.spec;
  CiffHeapWriter heap(p.order);
  heap.AddInRecord(ciff::kShutterReleaseMethod, heap.Bytes().u16(0).bytes());  // single shot
  heap.AddInRecord(ciff::kFlashInfo,
                   heap.Bytes().f32(spec.flash ? spec.flashGuideNumber : 0).f32(0).bytes());
  // Exposure compensation, then Tv and Av as APEX values.
  const float tv = spec.exposureTime > 0 ? float(-std::log2(double(spec.exposureTime))) : 0;
  const float av = float(ciff::CanonEvToValue(ciff::ApertureToCode(spec.aperture)));
  heap.AddData(ciff::kExposureInfo, heap.Bytes().f32(0).f32(tv).f32(av).bytes());
  return heap;
}

// 0x3003: what the meter saw.
CiffHeapWriter MeasuredInfoHeap(const Plan& p) {
  const CrwSpec& spec = p.spec;
  CiffHeapWriter heap(p.order);
  const double tv = spec.exposureTime > 0 ? -std::log2(double(spec.exposureTime)) : 0;
  const double av = ciff::CanonEvToValue(ciff::ApertureToCode(spec.aperture));
  const double sv = std::log2(spec.iso / 3.125);
  heap.AddInRecord(ciff::kMeasuredEv, heap.Bytes().f32(float(tv + av - sv + 5)).bytes());
  return heap;
}

// 0x300B: the maker-note records.
CiffHeapWriter ExifInformationHeap(const Plan& p) {
  const CrwSpec& spec = p.spec;
  const CameraModel& m = p.cam.model;
  CiffHeapWriter heap(p.order);
  const std::string& model = p.cam.ciffModel;
  heap.AddData(ciff::kShotInfo, Cut(spec, ciff::kShotInfo, ShotInfo(heap, spec)));
  heap.AddData(ciff::kCameraSettings,
               Cut(spec, ciff::kCameraSettings, CameraSettings(heap, spec, model)));
  heap.AddInRecord(ciff::kFocalLength,
                   Cut(spec, ciff::kFocalLength, FocalLength(heap, spec, model)));
  heap.AddData(ciff::kSensorInfo, SensorInfo(heap, m));
  if (!spec.withLevels) {
  } else if (m.levels == LevelsRecord::ColourBalance) {
    heap.AddData(ciff::kColourBalance, ColourBalance(heap, spec, m));
  } else {
    int16_t rggb[4];
    AsShotLevels(spec, m, rggb);
    heap.AddData(ciff::kColourInfo2,
                 ColourInfo2(heap, m.levels == LevelsRecord::ColourInfo2Older, rggb));
  }
  heap.AddData(ciff::kDecoderTable,
               heap.Bytes().u32(uint32_t(p.table)).u32(0).u32(0).u32(0).bytes());
  return heap;
}

// 0x300A: everything about the picture besides its pixels.
CiffHeapWriter ImagePropsHeap(const Plan& p) {
  const CrwSpec& spec = p.spec;
  CiffHeapWriter heap(p.order);
  heap.AddInRecord(ciff::kTargetImageType, heap.Bytes().u16(0).bytes());
  heap.AddInRecord(ciff::kImageFormat, heap.Bytes().u32(0x20001).f32(0).bytes());
  heap.AddInRecord(ciff::kRecordId, heap.Bytes().u32(1).bytes());
  heap.AddInRecord(ciff::kFileNumber, heap.Bytes().u32(1000001).bytes());
  heap.AddData(ciff::kTimeStamp, heap.Bytes()
                                     .u32(spec.time)
                                     .u32(uint32_t(spec.writeZone ? spec.zoneSeconds : 0))
                                     .u32(spec.writeZone ? 0x80000000u : 0)
                                     .bytes());
  heap.AddData(ciff::kImageInfo, Cut(spec, ciff::kImageInfo,
                                     heap.Bytes()
                                         .u32(p.width)
                                         .u32(p.height)
                                         .f32(1.0f)
                                         .u32(uint32_t(spec.rotation))
                                         .u32(8)   // component bits
                                         .u32(24)  // colour bits
                                         .u32(1)   // colour, not black and white
                                         .bytes()));
  heap.AddHeap(ciff::kImageDescription, ImageDescriptionHeap(p));
  heap.AddHeap(ciff::kCameraObject, CameraObjectHeap(p));
  heap.AddHeap(ciff::kShootingRecord, ShootingRecordHeap(p));
  heap.AddHeap(ciff::kMeasuredInfo, MeasuredInfoHeap(p));
  heap.AddHeap(ciff::kExifInformation, ExifInformationHeap(p));
  return heap;
}

// The camera's own JPEG shows the frame it records: the centre of the
// developed area, or the whole area when the recorded frame does not fit in
// it (the A5's square-pixel JPEG over its narrower photosites).
std::vector<uint8_t> EmbeddedJpeg(const Plan& p, const crwprocess::SyntheticScene& scene) {
  const CrwSpec& spec = p.spec;
  uint32_t jw = (p.width + spec.jpegDivisor - 1) / spec.jpegDivisor;
  uint32_t jh = (p.height + spec.jpegDivisor - 1) / spec.jpegDivisor;
  if (p.width > scene.width || p.height > scene.height)
    return EncodeJpeg(scene.rgb, scene.width, scene.height, jw, jh);
  const uint32_t left = (scene.width - p.width) / 2, top = (scene.height - p.height) / 2;
  std::vector<uint8_t> frame(size_t(p.width) * p.height * 3);
  for (uint32_t y = 0; y < p.height; ++y)
    std::copy_n(&scene.rgb[(size_t(top + y) * scene.width + left) * 3], size_t(p.width) * 3,
                &frame[size_t(y) * p.width * 3]);
  return EncodeJpeg(frame, p.width, p.height, jw, jh);
}

}  // namespace

std::vector<uint8_t> GenerateCrw(const CrwSpec& spec) {
  Plan p{spec, CameraFor(spec), 0, 0, 0, 0, 0, spec.order};
  const CameraModel& m = p.cam.model;
  p.width = spec.width ? spec.width : m.recordedWidth;
  p.height = spec.height ? spec.height : m.recordedHeight;
  if (p.width == 0 || p.height == 0 || p.width > kMaxSide || p.height > kMaxSide)
    throw std::invalid_argument("picture size out of range");
  if (spec.jpegDivisor == 0) throw std::invalid_argument("JPEG divisor 0");
  p.table = spec.huffmanTable >= 0 ? spec.huffmanTable : m.huffmanTable;
  // The scene fills the developed area; without raw data there is only the
  // recorded frame.
  p.developedWidth = spec.withRaw ? m.crop.width : p.width;
  p.developedHeight = spec.withRaw ? m.crop.height : p.height;

  crwprocess::SyntheticScene scene =
      crwprocess::MakeSyntheticScene(p.developedWidth, p.developedHeight);
  if (spec.flatLevel >= 0) std::fill(scene.rgb.begin(), scene.rgb.end(), uint8_t(spec.flatLevel));
  CiffHeapWriter root(p.order);
  // Readers find the raw data right after the header, so it comes first.
  if (spec.withRaw) root.AddData(ciff::kRawData, RawRecord(p.cam, scene, p.table));
  if (spec.withJpeg) root.AddData(ciff::kJpeg, EmbeddedJpeg(p, scene));
  root.AddHeap(ciff::kImageProps, ImagePropsHeap(p));
  return BuildCiffFile(root);
}

std::string SampleFileName(const std::string& modelName) {
  std::string name;
  for (char c : modelName) {
    bool plain =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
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
