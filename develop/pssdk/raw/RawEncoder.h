// Full raw frame -> the raw record (CIFF 0x2005) exactly as the camera writes
// it; used by the fixture generator. Values are clipped to the model's bit depth.
#pragma once

#include <cstdint>
#include <vector>

#include "develop/pssdk/raw/CameraTable.h"
#include "develop/pssdk/raw/CfaImage.h"

// huffmanTable: -1 for the model's own, else 0..2.
std::vector<uint8_t> EncodeRaw(const CfaImage& image, const CameraModel& model,
                               int huffmanTable = -1);
