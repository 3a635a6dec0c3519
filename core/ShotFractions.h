// The shot's exposure as photographers read it, as EXIF fractions: the
// marked steps a camera shows rather than the exact APEX values it stores.
#pragma once

#include "core/RationalSearch.h"

// Seconds (above 0) as the nearest of the camera's usual shutter steps when
// within a third of a stop of one (1/125, 1/60, 0.8 s as 4/5, 2.5 s as 5/2);
// otherwise 1/N under a second and whole or half seconds above.
Rational ExposureTimeFraction(double seconds);

// An f-number (above 0) as the nearest marked stop within a sixth of a stop,
// else to one decimal; in tenths (56/10).
Rational FNumberFraction(double fNumber);
