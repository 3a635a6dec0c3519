#include "core/CrwImage.h"

// The preview road needs the standard decoder plug-in; until it is wired in,
// no preview size is recorded at staging, so this is never reached.
int32_t CrwImage::DecodePreview(IdpDecodeRequest*, IdpDecodeResult*) { return IDP_FAILED; }
