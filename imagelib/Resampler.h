// Separable two-pass filtered resampling with 16.16 fixed-point contributors.
#pragma once

#include <cstdint>
#include <memory>

#include "imagelib/Dib.h"
#include "imagelib/FilterKernel.h"
#include "imagelib/Progress.h"

// Makes the output as Dib::Create would (a header of colourCount cleared
// entries, pixels not cleared), in whatever memory the caller wants it.
using DibMaker = std::unique_ptr<Dib> (*)(int32_t width, int32_t height, uint16_t bits,
                                          uint32_t colourCount);

// A new width × height Dib (8-bit grey ramp for a grey palette source, else
// 24-bit), or null on a bad filter, compression, size, memory or cancel.
// make, when given, makes the output instead of Dib::Create.
std::unique_ptr<Dib> Resample(const Dib& source, uint32_t width, uint32_t height, int filter,
                              ProgressFn progress = nullptr, void* context = nullptr,
                              DibMaker make = nullptr);

// The two passes into an already made output Dib; false on failure or cancel.
bool ZoomFiltered(const Dib& source, Dib& output, const FilterKernel& kernel, ProgressFn progress,
                  void* context);

// The grey ramp (i, i, i, 0) of 8-bit grey results.
void FillGreyRamp(DibColour* table);
