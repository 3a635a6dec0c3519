#include "develop/DevelopRun.h"

#include "develop/DevelopStream.h"
#include "develop/HostWindow.h"
#include "develop/ProgressBar.h"
#include "develop/SdkPictureDeveloper.h"
#include "develop/pssdk/psCException.h"
#include "interface/IdpInterface.h"

namespace {

int32_t DevelopInto(const char* folder, HWND bar, uint8_t* out, uint32_t size,
                    PictureDeveloper develop, PumpOutcome* pump) {
  DevelopStream stream(bar, DevelopStream::kInitialCapacity, DevelopStream::kGrowthStep, pump);
  stream.SetFlags(stream.Flags() & ~pslStream::kAsynchronous);
  stream.SetRequestFlags(pslImageStream::kPixels);
  // The SDK writes the rows straight into out: the picture is never held twice.
  // Past size nothing is kept; a short picture leaves the rest of out as it was.
  stream.WriteInto(out, size);
  develop(folder, stream);
  return IDP_OK;
}

}  // namespace

int32_t RunDevelopment(const char* folder, HINSTANCE instance, uint8_t* out, uint32_t size,
                       PictureDeveloper develop, const bool* stop) {
  PumpOutcome pump;
  pump.stop = stop;
  int32_t result;
  {
    ProgressBar bar(FindHostWindow(), instance);
    try {
      result = DevelopInto(folder, bar.get(), out, size, develop, &pump);
    } catch (const psCException& e) {
      result = e.ErrorNumber() == psCException::Cancelled ? IDP_CANCELLED : IDP_FAILED;
    } catch (...) {
      result = IDP_FAILED;
    }
  }
  // Also when the SDK let the last report's cancel pass: the work was ended.
  if (pump.quit || (stop && *stop)) result = IDP_CANCELLED;
  if (pump.quit) PostQuitMessage(pump.exitCode);
  return result;
}

int32_t RunDevelopment(const char* folder, HINSTANCE instance, uint8_t* out, uint32_t size,
                       const bool* stop) {
  return RunDevelopment(folder, instance, out, size, DevelopFirstPicture, stop);
}
