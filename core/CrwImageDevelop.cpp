/*
 * Counts each development while it runs, so that DeferDestruction can postpone a close.
 */
#include "core/CrwImage.h"
#include "core/ModuleState.h"
#include "develop/DevelopRun.h"

int32_t CrwImage::DevelopRgb(uint8_t* out, uint32_t size) {
  ++developments_;
  int32_t code = RunDevelopment(workspace_, Module().module, out, size, &closeRequested_);
  --developments_;
  return code;
}
