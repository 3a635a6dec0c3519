/*
 * Decides once whether user32 can answer multi-monitor queries and keeps that decision in a
 * static. SystemMetric then calls the function found there, or lets SingleMonitorMetric answer as
 * if there were exactly one monitor.
 */
#include "util/SystemMetric.h"

#include <windows.h>

namespace {

typedef int(WINAPI* GetSystemMetricsFn)(int);

// Found only when user32 has every multi-monitor function; null otherwise.
GetSystemMetricsFn InitMonitorFunctions() {
  HMODULE user32 = GetModuleHandleA("USER32");
  if (!user32) return nullptr;
  const char* const names[] = {"GetSystemMetrics",   "MonitorFromWindow",   "MonitorFromRect",
                               "MonitorFromPoint",   "EnumDisplayMonitors", "GetMonitorInfoA",
                               "EnumDisplayDevicesA"};
  FARPROC first = nullptr;
  for (const char* name : names) {
    FARPROC found = GetProcAddress(user32, name);
    if (!found) return nullptr;
    // Keeps the address for the first name, so GetSystemMetrics must stay at the head of the list;
    // the other names are only checked for presence.
    if (!first) first = found;
  }
  return reinterpret_cast<GetSystemMetricsFn>(reinterpret_cast<void*>(first));
}

int ImportedMetric(int index) { return GetSystemMetrics(index); }

}  // namespace

int SingleMonitorMetric(int index, int (*getMetric)(int)) {
  switch (index) {
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN:
      // With one monitor the virtual screen is the primary screen, whose origin is 0,0; its width
      // and height below are therefore the primary screen's.
      return 0;
    case SM_CXVIRTUALSCREEN:
      return getMetric(SM_CXSCREEN);
    case SM_CYVIRTUALSCREEN:
      return getMetric(SM_CYSCREEN);
    case SM_CMONITORS:
    case SM_SAMEDISPLAYFORMAT:
      // One monitor, which trivially shares its colour format with itself.
      return 1;
    default:
      return getMetric(index);
  }
}

int SystemMetric(int index) {
  // The lookup's outcome is the same for every thread and every call.
  static const GetSystemMetricsFn found = InitMonitorFunctions();
  if (found) return found(index);
  return SingleMonitorMetric(index, ImportedMetric);
}
