// The raw road: the raw record decoded with the camera table's decoder and
// developed by the pipeline into full-view RGB.
#pragma once

#include <functional>

#include "develop/pssdk/RgbImage.h"
#include "develop/pssdk/ciff/CrwProperties.h"

struct CameraModel;

// Throws psCException (kPsDevelopFailed when the camera is not known and its
// raw layout cannot be guessed); exceptions of the hooks pass through.
RgbImage DevelopRawPicture(const CrwProperties& props, const std::function<void(double)>& decodeProgress,
                           const std::function<void(double)>& developProgress);

// The table's model for the file, or a generic one from its sensor record.
// Returns false when neither fits.
bool CameraModelFor(const CrwProperties& props, CameraModel* model);

// The full-view size: the file's image record, else the camera's visible area.
void FullViewSize(const CrwProperties& props, uint32_t* width, uint32_t* height);
