#include "develop/pssdk/psFullViewFile.h"

#include <new>

#include "develop/pssdk/CrwPictureFile.h"
#include "develop/pssdk/DamagedRowFill.h"
#include "develop/pssdk/DevelopProgress.h"
#include "develop/pssdk/JpegView.h"
#include "develop/pssdk/RawDevelopment.h"
#include "develop/pssdk/SdkDiagnostics.h"
#include "develop/pssdk/SdkText.h"
#include "develop/pssdk/psCException.h"
#include "develop/pssdk/pslImageStream.h"

namespace {

// Share of the work: decoding the raw record, developing it, writing out.
constexpr unsigned kDecodeEnd = 30, kDevelopEnd = 95;

void WriteAll(pslStream& stream, const uint8_t* bytes, size_t size) {
  constexpr size_t kChunk = 1u << 20;
  for (size_t at = 0; at < size; at += kChunk) {
    size_t n = size - at < kChunk ? size - at : kChunk;
    stream.Write(bytes + at, uint32_t(n));
  }
}

void WriteAll(pslStream& stream, const std::vector<uint8_t>& bytes) {
  WriteAll(stream, bytes.data(), bytes.size());
}

}  // namespace

const psFullViewProps& psFullViewFile::GetFullViewProps() {
  if (haveProps_) return props_;
  const CrwProperties& p = file_->Properties();
  psFullViewProps props{};
  CopyTextField(props.model, p.model);
  uint32_t width, height;
  FullViewSize(p, &width, &height);
  // Raw data of no known camera and size cannot be developed: the view
  // stands in for it. Without the picture's records (their heap lost) the
  // embedded JPEG is still a picture, of its own size.
  uint32_t areaWidth, areaHeight;
  const bool developable = DevelopedArea(p, &areaWidth, &areaHeight);
  uint32_t viewWidth, viewHeight;
  if ((width == 0 || height == 0) && !developable && p.hasJpeg() &&
      JpegViewSize(p.jpeg, &viewWidth, &viewHeight) && viewWidth <= 0xFFFF &&
      viewHeight <= 0xFFFF) {
    width = viewWidth;
    height = viewHeight;
  }
  props.width = uint16_t(width);
  props.height = uint16_t(height);
  props.rotation = int16_t(p.rotation);
  props.rotationKnown = p.hasRotation ? 1 : 0;
  props.xResolution = p.xResolution;
  props.yResolution = p.yResolution;
  props.flags = uint8_t((p.hasJpeg() ? psFullViewProps::kHasView : 0) |
                        (developable ? psFullViewProps::kRaw : 0));
  props_ = props;
  haveProps_ = true;
  return props_;
}

bool psFullViewFile::HasAsShotBalance() { return file_->Properties().hasWhiteBalance; }

void psFullViewFile::Develop(pslImageStream& stream) {
  uint32_t request = stream.RequestFlags() & pslImageStream::kRequestMask;
  if (request == 0) {
    file_->CopyBytes([&](const uint8_t* bytes, size_t size) { WriteAll(stream, bytes, size); });
    return;
  }
  // Always on the caller's thread: the asynchronous bit is not honoured.
  DevelopProgress progress(stream);
  try {
    progress.Start();
    const psFullViewProps& props = GetFullViewProps();
    const CrwProperties& p = file_->Properties();
    if (request & pslImageStream::kRaw) {
      // Each band goes to the stream as soon as it is developed: no whole
      // picture is held besides the stream's.
      // The recorded frame is cut from the centre of the developed area; the
      // damaged rows' flags, counted in the area, move along with it.
      uint32_t areaWidth = 0, areaHeight = 0;
      if (!DevelopedArea(p, &areaWidth, &areaHeight))
        throw psCException(kPsDevelopFailed, __FILE__, __LINE__);
      std::vector<uint8_t> badRows, frameBadRows;
      DamagedRowFiller filler(
          props.width, frameBadRows, p.jpeg, props.height,
          [&](const uint8_t* bytes, size_t size) { WriteAll(stream, bytes, size); });
      bool framed = false;
      RgbFrameCutter cut(
          areaWidth, areaHeight, props.width, props.height, [&](const uint8_t* bytes, size_t size) {
            if (!framed) {
              framed = true;
              const size_t top = CentredFrame(areaWidth, areaHeight, props.width, props.height).top;
              for (size_t r = top; r < top + props.height && r < badRows.size(); ++r)
                frameBadRows.push_back(badRows[r]);
            }
            filler.Write(bytes, size);
          });
      DevelopRawPicture(
          p, file_->RawRecord(), progress.Stage(1, kDecodeEnd),
          progress.Stage(kDecodeEnd, kDevelopEnd),
          [&](const uint8_t* rows, uint32_t width, uint32_t count) {
            cut.Rows(rows, width, count);
          },
          &badRows);
      cut.Finish();
      if (filler.fill() != DamageFill::None)
        SdkDebugLine(DamageReportLine(filler.firstBadRow(), filler.badRowCount(), filler.fill()));
    } else {
      RgbImage image = DecodeJpegView(p.jpeg, props.width, props.height);
      progress.Report(kDevelopEnd);
      WriteAll(stream, image.rgb);
    }
  } catch (const psCException& e) {
    progress.Finish(false);
    throw psCException(e.Code(), e.File(), e.Line());
  } catch (...) {
    progress.Finish(false);
    throw psCException(kPsGeneric, __FILE__, __LINE__);
  }
  progress.Finish(true);
}
