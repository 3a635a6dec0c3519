// The raw road: the raw record decoded with the camera table's decoder and
// developed by the pipeline into full-view RGB.
#pragma once

#include <functional>
#include <vector>

#include "develop/pssdk/RgbImage.h"
#include "develop/pssdk/ciff/CrwProperties.h"
#include "util/ByteSource.h"

struct CameraModel;

// Developed rows as they are done: count rows of width pixels, R, G, B.
using RgbRows = std::function<void(const uint8_t* rows, uint32_t width, uint32_t count)>;

// Throws psCException (kPsDevelopFailed when the camera is not known and its
// raw layout cannot be guessed, or no row of the raw data is sound);
// exceptions of the hooks and of rows pass through. Sound raw data is decoded
// again as the developer's bands need it, so that a band of raw rows and the
// developer's band are all it holds; damaged data is decoded whole and its
// bad rows covered with sound
// ones before development; badRows, when given, receives before the first
// rows one flag per row of the developed picture (empty when all are sound).
// raw: the raw record's bytes (props.raw, or read from the file as needed).
void DevelopRawPicture(const CrwProperties& props, const ByteSource& raw,
                       const std::function<void(double)>& decodeProgress,
                       const std::function<void(double)>& developProgress, const RgbRows& rows,
                       std::vector<uint8_t>* badRows = nullptr);

// The whole picture in one buffer (for tools and tests).
RgbImage DevelopRawPicture(const CrwProperties& props,
                           const std::function<void(double)>& decodeProgress,
                           const std::function<void(double)>& developProgress);

// The table's model for the file, or a generic one from its sensor record.
// Returns false when neither fits.
bool CameraModelFor(const CrwProperties& props, CameraModel* model);

// The size the raw development delivers (the camera's visible area); false
// when the file has no raw data it can develop.
bool DevelopedArea(const CrwProperties& props, uint32_t* width, uint32_t* height);

// The full-view size: the frame of the file's image record, or the camera's
// whole developed area when the record is missing or larger than that area.
// The development delivers that frame from the centre of the area.
void FullViewSize(const CrwProperties& props, uint32_t* width, uint32_t* height);
