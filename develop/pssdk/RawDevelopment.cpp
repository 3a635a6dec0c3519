#include "develop/pssdk/RawDevelopment.h"

#include <array>
#include <cstddef>
#include <stdexcept>

#include "develop/pssdk/process/CameraDevelopParams.h"
#include "develop/pssdk/process/RawDeveloper.h"
#include "develop/pssdk/psCException.h"
#include "develop/pssdk/raw/CameraTable.h"
#include "develop/pssdk/raw/RawDecoder.h"

namespace {

constexpr uint64_t kMaxRawPixels = 64u * 1024 * 1024;

crwprocess::DevelopParams ParamsFor(const CameraModel& m, const CrwProperties& props, const CfaImage& frame) {
  std::array<double, 3> asShot;
  bool haveAsShot = props.hasWhiteBalance;
  if (haveAsShot) {
    double green = (props.whiteBalance[1] + props.whiteBalance[2]) / 2.0;
    asShot = {props.whiteBalance[0] / green, 1.0, props.whiteBalance[3] / green};
  }
  return crwprocess::DevelopParamsFor(m, &frame, haveAsShot ? &asShot : nullptr);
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

void FullViewSize(const CrwProperties& props, uint32_t* width, uint32_t* height) {
  *width = props.width;
  *height = props.height;
  CameraModel model;
  if ((*width == 0 || *height == 0) && props.hasRaw() && CameraModelFor(props, &model)) {
    *width = model.crop.width;
    *height = model.crop.height;
  }
  if (*width > 0xFFFF || *height > 0xFFFF) *width = *height = 0;
}

RgbImage DevelopRawPicture(const CrwProperties& props, const std::function<void(double)>& decodeProgress,
                           const std::function<void(double)>& developProgress) {
  CameraModel model;
  if (!props.hasRaw() || !CameraModelFor(props, &model))
    throw psCException(kPsDevelopFailed, __FILE__, __LINE__);
  int table = props.hasDecoderTable ? int(props.decoderTable > 2 ? 2 : props.decoderTable) : -1;
  CfaImage frame = DecodeRaw(props.raw, model, table, [&](unsigned done, unsigned total) {
    if (decodeProgress && total) decodeProgress(double(done) / total);
  });
  RgbImage out;
  crwprocess::DevelopParams params;
  try {
    params = ParamsFor(model, props, frame);
    crwprocess::ValidateDevelopParams(params, frame.width, frame.height);
    crwprocess::RawDeveloper developer(params);
    crwprocess::RawFrameView view{frame.pixels.data(), frame.pixels.size(), frame.width, frame.height};
    out.rgb = developer.Develop(view, [&](unsigned percent) {
      if (developProgress) developProgress(percent / 100.0);
    });
  } catch (const std::invalid_argument&) {
    throw psCException(kPsDevelopFailed, __FILE__, __LINE__);
  } catch (const std::length_error&) {
    throw psCException(kPsDevelopFailed, __FILE__, __LINE__);
  }
  out.width = params.cropWidth;
  out.height = params.cropHeight;
  return out;
}
