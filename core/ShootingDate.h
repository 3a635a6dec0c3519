// The shooting date as the metadata shows it, "%Y:%m:%d %H:%M:%S". The
// camera stores its own clock as seconds without a zone, so the text is the
// calendar breakdown of those seconds as they are: no zone is applied.
#pragma once

#include <cstdint>

// Empty when the text would not fit.
void FormatShootingDate(uint32_t secondsSince1970, char (&out)[20]);
