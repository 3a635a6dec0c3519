// Placeholder until the development pipeline library is built.
#include <stdexcept>

#include "develop/pssdk/process/CameraDevelopParams.h"
#include "develop/pssdk/process/MosaicScene.h"
#include "develop/pssdk/process/RawDeveloper.h"
#include "develop/pssdk/process/SyntheticScene.h"

namespace crwprocess {
// Throws for any arguments, with the exception type the camera parameter code also uses for a
// sensor it cannot handle.
DevelopParams DevelopParamsFor(const CameraModel&, const CfaImage*, const std::array<double, 3>*) {
  throw std::invalid_argument("pending");
}
void ValidateDevelopParams(const DevelopParams&, uint32_t, uint32_t) { throw std::invalid_argument("pending"); }
// Stores the parameters unchecked, so the exception comes from Develop, not from construction.
RawDeveloper::RawDeveloper(const DevelopParams& params) : params_(params) {}
std::vector<uint8_t> RawDeveloper::Develop(const RawFrameView&, const DevelopProgress&) const {
  throw std::invalid_argument("pending");
}
SyntheticScene MakeSyntheticScene(uint32_t width, uint32_t height) {
  SyntheticScene s;
  s.width = width;
  s.height = height;
  // The cast comes first so that a 64-bit size_t holds the product: 40000 x 40000 x 3 exceeds 32
  // bits.
  s.rgb.assign(size_t(width) * height * 3, 128);
  return s;
}
CfaImage SynthesizeRaw(const uint8_t*, const DevelopParams&, uint32_t w, uint32_t h) { return CfaImage(w, h); }
}  // namespace crwprocess
