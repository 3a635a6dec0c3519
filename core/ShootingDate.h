// The shooting date as the metadata shows it: local time, "%Y:%m:%d %H:%M:%S".
#pragma once

#include <cstdint>

// Empty when the time cannot be converted or the text would not fit.
void FormatShootingDate(uint32_t secondsSince1970, char (&out)[20]);
