// Size changes by method: 0 area averaging, 1 area averaging with
// sharpening, 2 filtered (cubic), 3 point sampling. Enlargements in either
// direction always go through the cubic filter.
#pragma once

#include <cstdint>
#include <memory>

#include "imagelib/Dib.h"
#include "imagelib/Progress.h"

std::unique_ptr<Dib> Resize(const Dib& source, uint32_t width, uint32_t height, int method,
                            ProgressFn progress = nullptr, void* context = nullptr);

std::unique_ptr<Dib> AreaAverage(const Dib& source, uint32_t width, uint32_t height, bool sharpen,
                                 ProgressFn progress, void* context);

std::unique_ptr<Dib> PointSample(const Dib& source, uint32_t width, uint32_t height,
                                 ProgressFn progress, void* context);
