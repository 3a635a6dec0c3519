// The SDK stand-in's diagnostic lines: debugger output (OutputDebugStringA)
// on Windows, nowhere elsewhere; a test may take them instead.
#pragma once

#include <string>

void SdkDebugLine(const std::string& text);

using SdkDebugSink = void (*)(const char* line);
// Sends the lines to sink (null: back to the default); returns the sink before.
SdkDebugSink SetSdkDebugSink(SdkDebugSink sink);
