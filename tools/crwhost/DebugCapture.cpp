/*
 * Collects this process's debug text in one list that the handler fills and Take empties. Creating
 * or destroying a capture clears that list, so only one may live at a time.
 */
#include "tools/crwhost/DebugCapture.h"

namespace {

// The plug-in calls on the host's thread only, so one list serves.
std::vector<std::string> g_lines;

LONG CALLBACK CatchDebugText(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
  if (record->ExceptionCode != DBG_PRINTEXCEPTION_C || record->NumberParameters < 2)
    return EXCEPTION_CONTINUE_SEARCH;
  const char* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
  size_t length = size_t(record->ExceptionInformation[0]);
  if (text) {
    // The reported length counts the closing zero: "abc" arrives as 4.
    std::string line(text, length ? length - 1 : 0);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == '\0'))
      line.pop_back();
    g_lines.push_back(line);
  }
  // Marks the exception as handled, so the sender carries on.
  return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

DebugCapture::DebugCapture() {
  g_lines.clear();
  // The 1 puts this handler ahead of those already registered.
  handler_ = AddVectoredExceptionHandler(1, CatchDebugText);
}

DebugCapture::~DebugCapture() {
  if (handler_) RemoveVectoredExceptionHandler(handler_);
  g_lines.clear();
}

std::vector<std::string> DebugCapture::Take() {
  std::vector<std::string> lines;
  lines.swap(g_lines);
  return lines;
}
