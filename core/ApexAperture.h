// EXIF keeps the aperture in APEX units: Av = 2 * log2(f-number).
#pragma once

// An f-number that is not positive (unknown, or not a number) gives 0.
float ApexAperture(float fNumber);
