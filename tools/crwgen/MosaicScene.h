// The inverse of development for fixtures: a known 8-bit sRGB picture -> the raw
// frame a camera with these parameters would have recorded of it.
#pragma once

#include <cstddef>  // CfaImage.h uses size_t
#include <cstdint>

#include "develop/pssdk/process/CmygDevelopParams.h"
#include "develop/pssdk/process/DevelopParams.h"
#include "develop/pssdk/raw/CfaImage.h"

namespace crwprocess {

// `rgb` is params.cropWidth x params.cropHeight pixels (R,G,B, rows top to bottom).
// Undoes the sRGB curve, the colour matrix and the white balance, samples each
// photosite's colour, adds the black level and scales to the white level. Outside
// the visible area: rows above and columns left of it read as optical black (the
// black level with a dither of mean zero), the others continue the picture's edge.
// Throws std::invalid_argument when the parameters do not fit the frame.
CfaImage SynthesizeRaw(const uint8_t* rgb, const DevelopParams& params, uint32_t frameWidth,
                       uint32_t frameHeight);

// The same for a four-colour sensor: sRGB -> the four camera colours through the
// model's matrix, each photosite sampling its own.
CfaImage SynthesizeRaw(const uint8_t* rgb, const CmygDevelopParams& params, uint32_t frameWidth,
                       uint32_t frameHeight);

}  // namespace crwprocess
