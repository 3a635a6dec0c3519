// The view road: the embedded JPEG decoded and scaled to the full-view size.
#pragma once

#include <cstdint>

#include "develop/pssdk/RgbImage.h"
#include "util/ByteView.h"

// Throws psCException kPsNoView when the JPEG cannot be decoded.
RgbImage DecodeJpegView(ByteView jpeg, uint32_t width, uint32_t height);

// The JPEG's own size; false when the view road would refuse it before
// decoding.
bool JpegViewSize(ByteView jpeg, uint32_t* width, uint32_t* height);

// Bilinear scaling of RGB rows.
RgbImage ScaleRgbImage(const RgbImage& image, uint32_t width, uint32_t height);
