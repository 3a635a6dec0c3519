// One raw development into a caller's RGB buffer, with the progress bar in
// the host's window and cancellation by Escape.
#pragma once

#include <windows.h>

#include <cstdint>

class DevelopStream;

// The SDK's part: develops the picture collected from folder into stream.
// Failures throw (psCException or anything else).
typedef void (*PictureDeveloper)(const char* folder, DevelopStream& stream);

// 0: out holds size bytes of R, G, B rows; -11: cancelled (Escape, WM_QUIT,
// or *stop set by a message the pump dispatched), out may hold the rows done
// so far; -1: failed, out untouched (failures are found before the first row).
// A WM_QUIT the pump took is posted again once, when the development is over.
int32_t RunDevelopment(const char* folder, HINSTANCE instance, uint8_t* out, uint32_t size,
                       PictureDeveloper develop, const bool* stop = nullptr);

// The same with the SDK's own developer, DevelopFirstPicture.
int32_t RunDevelopment(const char* folder, HINSTANCE instance, uint8_t* out, uint32_t size,
                       const bool* stop);
