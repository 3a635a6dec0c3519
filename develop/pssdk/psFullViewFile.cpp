#include "develop/pssdk/psFullViewFile.h"

#include <new>

#include "develop/pssdk/CrwPictureFile.h"
#include "develop/pssdk/DevelopProgress.h"
#include "develop/pssdk/JpegView.h"
#include "develop/pssdk/RawDevelopment.h"
#include "develop/pssdk/SdkText.h"
#include "develop/pssdk/psCException.h"
#include "develop/pssdk/pslImageStream.h"

namespace {

// Share of the work: decoding the raw record, developing it, writing out.
constexpr unsigned kDecodeEnd = 30, kDevelopEnd = 95;

void WriteAll(pslStream& stream, const std::vector<uint8_t>& bytes) {
  constexpr size_t kChunk = 1u << 20;
  for (size_t at = 0; at < bytes.size(); at += kChunk) {
    size_t n = bytes.size() - at < kChunk ? bytes.size() - at : kChunk;
    stream.Write(bytes.data() + at, uint32_t(n));
  }
}

}  // namespace

const psFullViewProps& psFullViewFile::GetFullViewProps() {
  if (haveProps_) return props_;
  const CrwProperties& p = file_->Properties();
  psFullViewProps props{};
  CopyTextField(props.model, p.model);
  uint32_t width, height;
  FullViewSize(p, &width, &height);
  props.width = uint16_t(width);
  props.height = uint16_t(height);
  props.rotation = int16_t(p.rotation);
  props.rotationKnown = p.hasRotation ? 1 : 0;
  props.xResolution = p.xResolution;
  props.yResolution = p.yResolution;
  props.flags = uint8_t((p.hasJpeg() ? psFullViewProps::kHasView : 0) |
                        (p.hasRaw() ? psFullViewProps::kRaw : 0));
  props_ = props;
  haveProps_ = true;
  return props_;
}

void psFullViewFile::Develop(pslImageStream& stream) {
  uint32_t request = stream.RequestFlags() & pslImageStream::kRequestMask;
  if (request == 0) {
    WriteAll(stream, file_->Bytes());
    return;
  }
  // Always on the caller's thread: the asynchronous bit is not honoured.
  DevelopProgress progress(stream);
  try {
    progress.Start();
    const psFullViewProps& props = GetFullViewProps();
    const CrwProperties& p = file_->Properties();
    RgbImage image;
    if (request & pslImageStream::kRaw) {
      image = DevelopRawPicture(p, progress.Stage(1, kDecodeEnd), progress.Stage(kDecodeEnd, kDevelopEnd));
      image = FitRgbImage(std::move(image), props.width, props.height);
    } else {
      image = DecodeJpegView(p.jpeg, props.width, props.height);
      progress.Report(kDevelopEnd);
    }
    WriteAll(stream, image.rgb);
  } catch (const psCException& e) {
    progress.Finish(false);
    throw psCException(e.Code(), e.File(), e.Line());
  } catch (...) {
    progress.Finish(false);
    throw psCException(kPsGeneric, __FILE__, __LINE__);
  }
  progress.Finish(true);
}
