/*
 * Develops the image's workspace folder into the caller's buffer, without a stop flag.
 */
#include "core/CrwImage.h"
#include "core/ModuleState.h"
#include "develop/DevelopRun.h"
#include "develop/SdkPictureDeveloper.h"

int32_t CrwImage::DevelopRgb(uint8_t* out, uint32_t size) {
  return RunDevelopment(workspace_, Module().module, out, size, DevelopFirstPicture);
}
