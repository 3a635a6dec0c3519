#include "tools/crwgen/CameraLens.h"

namespace {

struct ModelLens {
  const char* model;
  CameraLens lens;
};

// Wide ends from the makers' lens specifications. PowerShots record focal
// lengths in 1/32 mm, the EOS bodies in whole millimetres (here a 50 mm lens).
const ModelLens kLenses[] = {
    {"Canon PowerShot A5", {5.1f, false, 32}},   {"Canon PowerShot A5 Zoom", {5.1f, true, 32}},
    {"Canon PowerShot A50", {5.4f, true, 32}},   {"Canon PowerShot A10", {5.4f, true, 32}},
    {"Canon PowerShot A20", {5.4f, true, 32}},   {"Canon PowerShot S10", {6.5f, true, 32}},
    {"Canon PowerShot S20", {6.5f, true, 32}},   {"Canon PowerShot S30", {7.1f, true, 32}},
    {"Canon PowerShot S40", {7.1f, true, 32}},   {"Canon PowerShot S100", {5.4f, true, 32}},
    {"Canon PowerShot S110", {5.4f, true, 32}},  {"Canon PowerShot S300", {5.4f, true, 32}},
    {"Canon PowerShot G1", {7.0f, true, 32}},    {"Canon PowerShot G2", {7.0f, true, 32}},
    {"Canon PowerShot Pro70", {6.0f, true, 32}}, {"Canon PowerShot Pro90 IS", {7.0f, true, 32}},
    {"Canon EOS D30", {50.0f, false, 1}},
};

}  // namespace

CameraLens LensFor(const std::string& ciffModel) {
  for (const ModelLens& m : kLenses)
    if (ciffModel == m.model) return m.lens;
  if (ciffModel.find("EOS") != std::string::npos) return {50.0f, false, 1};
  return {7.0f, true, 32};
}
