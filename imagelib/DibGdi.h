// The Dib and GDI: DIB sections both ways, and palettes from its colour table.
#pragma once

#include <windows.h>

#include <memory>

#include "imagelib/Dib.h"

// Null for a null handle or one that is not a DIB section. 16-bit sections
// with bit fields (5-6-5 and others) come back as 5-5-5.
std::unique_ptr<Dib> DibFromSection(HBITMAP section);
// A new DIB section with the Dib's header, colour table and pixels; the caller owns it.
HBITMAP MakeDibSection(const Dib& dib);
// A palette of the Dib's colour table (through gamma when it is not 1.0),
// null above 8 bits; the caller owns it.
HPALETTE MakePalette(const Dib& dib, double gamma);
