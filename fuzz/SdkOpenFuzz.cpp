// The road of one staged file through the SDK: collect the workspace folder,
// read the picture and shot records (image information and metadata), then
// develop on the raw road and the view road. Failures are psCException;
// a development that succeeds delivers exactly width x height x 3 bytes.
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "develop/pssdk/psCException.h"
#include "develop/pssdk/psPictureArray.h"
#include "develop/pssdk/pslImageMemoryStream.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/ScratchFolder.h"

namespace {

// Development of larger claimed pictures is fuzzed by the raw targets; here
// it would only slow every run down.
constexpr uint64_t kMaxDevelopPixels = 1u << 20;

class CheckedStream : public pslImageMemoryStream {
 public:
  void Progress(uint16_t value) override {
    FUZZ_CHECK(value <= 100 || value == kProgressFailed);
    if (value != kProgressFailed) {
      FUZZ_CHECK(value >= last_);
      last_ = value;
    }
  }

 private:
  uint16_t last_ = 0;
};

void DevelopOne(psFullViewFile& view, uint32_t request, uint64_t bytes) {
  CheckedStream stream;
  stream.SetRequestFlags(request);
  try {
    view.Develop(stream);
  } catch (const psCException&) {
    return;
  }
  FUZZ_CHECK(stream.Length() == bytes);
}

}  // namespace

int FuzzSdkOpen(const uint8_t* data, size_t size) {
  const std::string folder = ScratchFolder() + "/workspace";
  const std::string staged = folder + "/Crw_9999.crw";
  mkdir(folder.c_str(), 0700);
  if (!WriteWholeFile(staged, data, size)) return 0;

  psPictureArray pictures(psHost(), folder.c_str(), 1);
  if (pictures.Count() == 0) return 0;
  FUZZ_CHECK(pictures.Count() == 1);
  psPicture& picture = pictures.First();
  try {
    const psPictureProps& info = picture.GetPictureProps();
    FUZZ_CHECK(info.owner[sizeof info.owner - 1] == 0);
    FUZZ_CHECK(info.firmware[sizeof info.firmware - 1] == 0);
    (void)picture.GetShotProps();
    psFullViewFile& view = picture.FullViewFiles().At(0);
    const psFullViewProps& props = view.GetFullViewProps();
    uint64_t pixels = uint64_t(props.width) * props.height;
    if (pixels > kMaxDevelopPixels) return 0;
    DevelopOne(view, pslImageStream::kPixels | pslImageStream::kRaw, pixels * 3);
    DevelopOne(view, pslImageStream::kPixels, pixels * 3);
    DevelopOne(view, 0, size);
  } catch (const psCException&) {
  }
  return 0;
}

KORVID_FUZZ_REGISTER(sdk_open, FuzzSdkOpen)
