#include "develop/DevelopRun.h"

#include <algorithm>
#include <cstring>

#include "core/IdpInterface.h"
#include "develop/DevelopStream.h"
#include "develop/HostWindow.h"
#include "develop/ProgressBar.h"
#include "develop/pssdk/psCException.h"

namespace {

int32_t DevelopInto(const char* folder, HWND bar, uint8_t* out, uint32_t size, PictureDeveloper develop) {
  DevelopStream stream(bar, DevelopStream::kInitialCapacity, DevelopStream::kGrowthStep);
  stream.SetFlags(stream.Flags() & ~pslStream::kAsynchronous);
  stream.SetRequestFlags(pslImageStream::kPixels);
  develop(folder, stream);
  // Never read past what the SDK wrote; a short picture leaves the rest of out as it was.
  uint32_t available = std::min(size, stream.Length());
  if (available) std::memcpy(out, stream.Data(), available);
  return IDP_OK;
}

}  // namespace

int32_t RunDevelopment(const char* folder, HINSTANCE instance, uint8_t* out, uint32_t size,
                       PictureDeveloper develop) {
  ProgressBar bar(FindHostWindow(), instance);
  try {
    return DevelopInto(folder, bar.get(), out, size, develop);
  } catch (const psCException& e) {
    return e.ErrorNumber() == psCException::Cancelled ? IDP_CANCELLED : IDP_FAILED;
  } catch (...) {
    return IDP_FAILED;
  }
}
