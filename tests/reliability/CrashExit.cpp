// Under Wine an unhandled fault starts the debugger, which then waits until
// the test's time runs out. A fault in these tests is the finding: report it
// and end the process with a failure at once.
#include <windows.h>

#include <cstdio>

namespace {

LONG WINAPI ReportAndExit(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* r = info->ExceptionRecord;
  std::fprintf(stderr, "\nunhandled exception 0x%08lx at %p: the process ends here\n",
               static_cast<unsigned long>(r->ExceptionCode), r->ExceptionAddress);
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), 3);
  return EXCEPTION_EXECUTE_HANDLER;
}

struct InstallFilter {
  InstallFilter() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(ReportAndExit);
  }
} installFilter;

}  // namespace
