#include "core/CrwImage.h"

int32_t CrwImage::StageFile() { return IDP_FAILED; }
