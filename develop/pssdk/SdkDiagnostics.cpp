/*
 * Hands each diagnostic line to one process-wide sink, held atomically so that it can be swapped
 * while other threads write.
 */
#include "develop/pssdk/SdkDiagnostics.h"

#include <atomic>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {
std::atomic<SdkDebugSink> g_sink{nullptr};
}

void SdkDebugLine(const std::string& text) {
  if (SdkDebugSink sink = g_sink.load()) {
    sink(text.c_str());
    return;
  }
#ifdef _WIN32
  OutputDebugStringA((text + "\n").c_str());
#endif
}

SdkDebugSink SetSdkDebugSink(SdkDebugSink sink) { return g_sink.exchange(sink); }
