// Canon's exposure codes: EV in 1/32 steps, where the fractions 0x0C and 0x14
// mean one and two thirds. Apertures are APEX values, f = 2^(Av/2).
#pragma once

#include <cstdint>

namespace ciff {

double CanonEvToValue(int16_t code);
int16_t CanonEvFromValue(double ev);

// The f-number a camera would print for that aperture code (5.6, not 5.66).
float ApertureFromCode(int16_t code);
int16_t ApertureToCode(float fNumber);

// Nearest marked f-stop of the third- and half-stop scales when within a
// sixth of a stop, else the value rounded to 0.1.
float NominalFNumber(double exact);

}  // namespace ciff
