#include "develop/pssdk/RawDevelopment.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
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

// The as-shot levels as R, G, B multipliers.
bool AsShotTriple(const CrwProperties& props, std::array<double, 3>* out) {
  if (!props.hasWhiteBalance) return false;
  double green = (props.whiteBalance[1] + props.whiteBalance[2]) / 2.0;
  *out = {props.whiteBalance[0] / green, 1.0, props.whiteBalance[3] / green};
  return true;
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
// measured: the frame, or as much of each row's start as holds the masked
// columns, for the black level.
void DevelopFrameOrThrow(const CameraModel& model, const CrwProperties& props,
                         const CfaImage& measured, const crwprocess::RawFrameView& view,
                         const crwprocess::DevelopProgress& progress, const RgbRows& rows) {
  uint32_t width;
  auto band = [&](const uint8_t* bytes, int, int count) { rows(bytes, width, uint32_t(count)); };
  if (model.colours == 4) {
    std::array<double, 4> asShot;
    const bool haveAsShot = AsShotQuad(props, &asShot);
    const crwprocess::CmygDevelopParams params =
        crwprocess::CmygDevelopParamsFor(model, &measured, haveAsShot ? &asShot : nullptr);
    crwprocess::ValidateCmygDevelopParams(params, view.width, view.height);
    width = params.cropWidth;
    crwprocess::CmygDeveloper(params).Develop(view, band, progress);
    return;
  }
  std::array<double, 3> asShot;
  const bool haveAsShot = AsShotTriple(props, &asShot);
  const crwprocess::DevelopParams params =
      crwprocess::DevelopParamsFor(model, &measured, haveAsShot ? &asShot : nullptr);
  crwprocess::ValidateDevelopParams(params, view.width, view.height);
  width = params.cropWidth;
  crwprocess::RawDeveloper(params).Develop(view, band, progress);
}

// The same, throwing psCException(kPsDevelopFailed) for frames it cannot develop.
void DevelopFrame(const CameraModel& model, const CrwProperties& props, const CfaImage& measured,
                  const crwprocess::RawFrameView& view, const crwprocess::DevelopProgress& progress,
                  const RgbRows& rows) {
  try {
    DevelopFrameOrThrow(model, props, measured, view, progress, rows);
  } catch (const std::invalid_argument&) {
    throw psCException(kPsDevelopFailed, __FILE__, __LINE__);
  } catch (const std::length_error&) {
    throw psCException(kPsDevelopFailed, __FILE__, __LINE__);
  }
}

// Whether the development needs the whole frame before its first row: only
// to balance a camera that says nothing of its white by the picture itself.
bool NeedsWholeFrame(const CameraModel& model, const CrwProperties& props) {
  if (model.colours == 4) return false;
  std::array<double, 3> asShot;
  const bool haveAsShot = AsShotTriple(props, &asShot);
  return crwprocess::WhiteBalanceFromFrame(model, haveAsShot ? &asShot : nullptr);
}

// The frame's rows for the developer, decoded strip by strip as its bands
// move down: beside the development only a band and its reach are held.
class StripWindow : public crwprocess::RawRowSource {
 public:
  explicit StripWindow(RawStripDecoder& decoder) : decoder_(decoder) { width_ = decoder.width(); }

  void Load(uint32_t first, uint32_t end) override {
    const uint32_t strip = RawStripDecoder::kStripRows, w = width_;
    end = std::min(end, decoder_.height());
    first = std::max(first, first_);
    if (first >= decoded_) {
      first_ = decoded_ = first / strip * strip;
    } else {
      std::memmove(buffer_.data(), buffer_.data() + size_t(first - first_) * w,
                   size_t(decoded_ - first) * w * sizeof(uint16_t));
      first_ = first;
    }
    const size_t rows = size_t(end - first_) + strip;
    // The first band reaches only down: room for the later ones' reach up,
    // so that the window never moves to a larger block beside the old one.
    if (buffer_.empty()) buffer_.reserve((rows + crwprocess::kMaxBandReach) * w);
    if (buffer_.size() < rows * w) buffer_.resize(rows * w);
    for (; decoded_ < end; decoded_ = std::min(decoded_ + strip, decoder_.height()))
      decoder_.Decode(decoded_ / strip, buffer_.data() + size_t(decoded_ - first_) * w);
    rows_ = buffer_.data();
  }

 private:
  RawStripDecoder& decoder_;
  uint32_t decoded_ = 0;  // rows first_ .. decoded_ are in buffer_
  std::vector<uint16_t> buffer_;
};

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
  if (pixels > uint64_t(props.rawSize()) * 64 || pixels > kMaxRawPixels) return false;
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

void DevelopRawPicture(const CrwProperties& props, const ByteSource& raw,
                       const std::function<void(double)>& decodeProgress,
                       const std::function<void(double)>& developProgress, const RgbRows& rows,
                       std::vector<uint8_t>* badRows) {
  CameraModel model;
  if (!props.hasRaw() || !CameraModelFor(props, &model))
    throw psCException(kPsDevelopFailed, __FILE__, __LINE__);
  int table = props.hasDecoderTable ? int(props.decoderTable > 2 ? 2 : props.decoderTable) : -1;
  auto decodeHook = [&](unsigned done, unsigned total) {
    if (decodeProgress && total) decodeProgress(double(done) / total);
  };
  const auto developHook = [&](unsigned percent) {
    if (developProgress) developProgress(percent / 100.0);
  };
  // Sound data is decoded twice, once to measure it and once band by band as
  // the development goes, so that the frame is never held whole beside the
  // picture; damaged data is decoded whole, as its repair needs.
  if (!NeedsWholeFrame(model, props)) {
    CfaImage masked(model.crop.left, model.rawHeight);
    if (std::unique_ptr<RawStripDecoder> decoder =
            ScanRaw(raw, model, table, decodeHook, &masked)) {
      if (badRows) badRows->clear();
      StripWindow window(*decoder);
      crwprocess::RawFrameView view;
      view.width = model.rawWidth;
      view.height = model.rawHeight;
      view.source = &window;
      DevelopFrame(model, props, masked, view, developHook, rows);
      return;
    }
  }
  // Its repair needs the frame whole, beside which the record is small.
  std::vector<uint8_t> whole;
  ByteView record = props.raw;
  if (record.empty() && raw.size()) {
    whole.resize(size_t(raw.size()));
    if (!raw.Read(0, whole.size(), whole.data()))
      throw psCException(kPsDevelopFailed, __FILE__, __LINE__);
    record = ByteView(whole.data(), whole.size());
  }
  RawDamage damage;
  CfaImage frame = DecodeRaw(record, model, table, decodeHook, &damage);
  whole = std::vector<uint8_t>();
  CoverDamagedRawRows(frame, damage, CfaRowPeriod(model));
  // Both developers deliver the visible area from the crop's top row down.
  if (badRows) *badRows = DevelopedBadRows(damage, model.crop.top, model.crop.height);
  const crwprocess::RawFrameView view{frame.pixels.data(), frame.pixels.size(), frame.width,
                                      frame.height};
  DevelopFrame(model, props, frame, view, developHook, rows);
}

RgbImage DevelopRawPicture(const CrwProperties& props,
                           const std::function<void(double)>& decodeProgress,
                           const std::function<void(double)>& developProgress) {
  RgbImage out;
  CameraModel model;
  if (CameraModelFor(props, &model)) out.rgb.reserve(RgbBytes(model.crop.width, model.crop.height));
  DevelopRawPicture(props, ByteViewSource(props.raw), decodeProgress, developProgress,
                    [&](const uint8_t* bytes, uint32_t width, uint32_t count) {
                      out.width = width;
                      out.height += count;
                      out.rgb.insert(out.rgb.end(), bytes, bytes + size_t(width) * 3 * count);
                    });
  return out;
}
