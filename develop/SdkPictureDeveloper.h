// The SDK's part of a development: the first picture collected from a
// folder, its full-view file developed into the stream (raw data when the
// file has it, else its embedded view).
#pragma once

class DevelopStream;

// Throws psCException (0x3000063 when the folder holds no picture).
void DevelopFirstPicture(const char* folder, DevelopStream& stream);
