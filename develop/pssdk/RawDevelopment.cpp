#include "develop/pssdk/RawDevelopment.h"

#include <array>
#include <cstddef>
#include <stdexcept>

#include "develop/pssdk/DamagedRowFill.h"
#include "develop/pssdk/process/CameraDevelopParams.h"
#include "develop/pssdk/process/CmygDeveloper.h"
#include "develop/pssdk/process/RawDeveloper.h"
#include "develop/pssdk/psCException.h"
#include "develop/pssdk/raw/CameraTable.h"
#include "develop/pssdk/raw/RawDecoder.h"

namespace {

constexpr uint64_t kMaxRawPixels = 64u * 1024 * 1024;

crwprocess::DevelopParams ParamsFor(const CameraModel& m, const CrwProperties& props,
                                    const CfaImage& frame) {
  std::array<double, 3> asShot;
  bool haveAsShot = props.hasWhiteBalance;
  if (haveAsShot) {
    double green = (props.whiteBalance[1] + props.whiteBalance[2]) / 2.0;
    asShot = {props.whiteBalance[0] / green, 1.0, props.whiteBalance[3] / green};
  }
  return crwprocess::DevelopParamsFor(m, &frame, haveAsShot ? &asShot : nullptr);
}

// The as-shot levels come as R G G B; four-colour cameras write them per colour
// index in the same slots, the last two swapped (as dcraw reads 0x102C and 0x10A9).
bool AsShotQuad(const CrwProperties& props, std::array<double, 4>* out) {
  if (!props.hasWhiteBalance) return false;
  static const int kSlot[4] = {0, 1, 3, 2};
  for (size_t c = 0; c < 4; ++c) (*out)[c] = props.whiteBalance[kSlot[c]];
  return true;
}

// Throws std::invalid_argument or std::length_error for frames it cannot develop.
void DevelopFrame(const CameraModel& model, const CrwProperties& props, const CfaImage& frame,
                  const crwprocess::DevelopProgress& progress, const RgbRows& rows) {
  const crwprocess::RawFrameView view{frame.pixels.data(), frame.pixels.size(), frame.width,
                                      frame.height};
  uint32_t width;
  auto band = [&](const uint8_t* bytes, int, int count) { rows(bytes, width, uint32_t(count)); };
  if (model.colours == 4) {
    std::array<double, 4> asShot;
    const bool haveAsShot = AsShotQuad(props, &asShot);
    const crwprocess::CmygDevelopParams params =
        crwprocess::CmygDevelopParamsFor(model, &frame, haveAsShot ? &asShot : nullptr);
    crwprocess::ValidateCmygDevelopParams(params, frame.width, frame.height);
    width = params.cropWidth;
    crwprocess::CmygDeveloper(params).Develop(view, band, progress);
    return;
  }
  const crwprocess::DevelopParams params = ParamsFor(model, props, frame);
  crwprocess::ValidateDevelopParams(params, frame.width, frame.height);
  width = params.cropWidth;
  crwprocess::RawDeveloper(params).Develop(view, band, progress);
}

}  // namespace

bool CameraModelFor(const CrwProperties& props, CameraModel* model) {
  if (const CameraModel* known = FindCameraModel(props.model.c_str())) {
    *model = *known;
    return true;
  }
  if (!props.hasSensor || props.sensor.width == 0 || props.sensor.height == 0) return false;
  // Compressed data needs well over a bit per 64 pixels; a sensor record that
  // claims more pixels than that is damaged, and must not size an allocation.
  uint64_t pixels = uint64_t(props.sensor.width) * props.sensor.height;
  if (pixels > uint64_t(props.raw.size()) * 64 || pixels > kMaxRawPixels) return false;
  *model = GenericCameraModel(props.sensor.width, props.sensor.height);
  return true;
}

bool DevelopedArea(const CrwProperties& props, uint32_t* width, uint32_t* height) {
  CameraModel model;
  if (!props.hasRaw() || !CameraModelFor(props, &model)) return false;
  *width = model.crop.width;
  *height = model.crop.height;
  return true;
}

void FullViewSize(const CrwProperties& props, uint32_t* width, uint32_t* height) {
  *width = props.width;
  *height = props.height;
  uint32_t areaWidth, areaHeight;
  // Cameras record a frame inside the developed area; one that does not fit
  // there (no record, or a damaged one) gives way to the whole area, so that
  // no pixel of the picture is made up.
  if (DevelopedArea(props, &areaWidth, &areaHeight) &&
      (*width == 0 || *height == 0 || !CentredFrame(areaWidth, areaHeight, *width, *height).fits)) {
    *width = areaWidth;
    *height = areaHeight;
  }
  if (*width > 0xFFFF || *height > 0xFFFF) *width = *height = 0;
}

void DevelopRawPicture(const CrwProperties& props,
                       const std::function<void(double)>& decodeProgress,
                       const std::function<void(double)>& developProgress, const RgbRows& rows,
                       std::vector<uint8_t>* badRows) {
  CameraModel model;
  if (!props.hasRaw() || !CameraModelFor(props, &model))
    throw psCException(kPsDevelopFailed, __FILE__, __LINE__);
  int table = props.hasDecoderTable ? int(props.decoderTable > 2 ? 2 : props.decoderTable) : -1;
  RawDamage damage;
  CfaImage frame = DecodeRaw(
      props.raw, model, table,
      [&](unsigned done, unsigned total) {
        if (decodeProgress && total) decodeProgress(double(done) / total);
      },
      &damage);
  CoverDamagedRawRows(frame, damage, CfaRowPeriod(model));
  // Both developers deliver the visible area from the crop's top row down.
  if (badRows) *badRows = DevelopedBadRows(damage, model.crop.top, model.crop.height);
  try {
    DevelopFrame(
        model, props, frame,
        [&](unsigned percent) {
          if (developProgress) developProgress(percent / 100.0);
        },
        rows);
  } catch (const std::invalid_argument&) {
    throw psCException(kPsDevelopFailed, __FILE__, __LINE__);
  } catch (const std::length_error&) {
    throw psCException(kPsDevelopFailed, __FILE__, __LINE__);
  }
}

RgbImage DevelopRawPicture(const CrwProperties& props,
                           const std::function<void(double)>& decodeProgress,
                           const std::function<void(double)>& developProgress) {
  RgbImage out;
  CameraModel model;
  if (CameraModelFor(props, &model)) out.rgb.reserve(RgbBytes(model.crop.width, model.crop.height));
  DevelopRawPicture(props, decodeProgress, developProgress,
                    [&](const uint8_t* bytes, uint32_t width, uint32_t count) {
                      out.width = width;
                      out.height += count;
                      out.rgb.insert(out.rgb.end(), bytes, bytes + size_t(width) * 3 * count);
                    });
  return out;
}
