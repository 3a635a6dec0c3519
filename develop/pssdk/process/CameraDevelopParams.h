// Development parameters of a camera model, optionally refined by the frame itself.
#pragma once

#include <array>
#include <cstddef>  // CfaImage.h uses size_t

#include "develop/pssdk/process/DevelopParams.h"
#include "develop/pssdk/raw/CameraTable.h"
#include "develop/pssdk/raw/CfaImage.h"

namespace crwprocess {

// White balance, first that applies: `asShot` (the camera's record, when the file
// has one), the model's daylight multipliers, the multipliers that make D65 neutral
// under the model's matrix, grey world over `frame`, none.
// Black: the mean of the masked columns left of the visible area when `frame` has
// them, else the model's nominal level. Throws std::invalid_argument for models
// that are not RGB Bayer sensors (four-colour ones: CmygDevelopParamsFor).
DevelopParams DevelopParamsFor(const CameraModel& model, const CfaImage* frame = nullptr,
                               const std::array<double, 3>* asShot = nullptr);

// Whether DevelopParamsFor balances white by grey world over the frame.
bool WhiteBalanceFromFrame(const CameraModel& model, const std::array<double, 3>* asShot);

// Mean of the masked columns left of the visible area (inside the visible rows,
// skipping the outermost columns), or -1 when there are none.
int MeasureBlackLevel(const CfaImage& frame, const DevelopParams& params);

// Multipliers that make the average of the unsaturated visible photosites grey.
std::array<double, 3> GreyWorldMultipliers(const CfaImage& frame, const DevelopParams& params);

}  // namespace crwprocess
