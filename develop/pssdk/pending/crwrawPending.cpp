// Placeholder until the raw decoder library is built: no camera is known.
#include "develop/pssdk/raw/CameraTable.h"
#include "develop/pssdk/raw/RawDecoder.h"
#include "develop/pssdk/raw/RawEncoder.h"

const CameraModel* CameraModels(unsigned* count) {
  *count = 0;
  return nullptr;
}
const CameraModel* FindCameraModel(const char*) { return nullptr; }
CameraModel GenericCameraModel(uint32_t, uint32_t) { throw psCException(kRawDataCorrupt); }
CfaImage DecodeRaw(ByteView, const CameraModel&, int, const RawProgress&) { throw psCException(kRawDataCorrupt); }
std::vector<uint8_t> EncodeRaw(const CfaImage&, const CameraModel&, int) { return {}; }
