// The C++ runtime's per-thread exception record (the caught exceptions and
// the count of those in flight), for the modules that link this object: it
// takes the place of libstdc++'s, which lives in emulated thread-local
// storage. That storage allocates for a thread at its first exception
// (libgcc's block, whose failure it aborts on, and winpthreads' record of
// the thread, which it uses unchecked), so a fresh thread's first
// exception under memory pressure could end the viewer. Here each thread
// takes a record from a static table, found by its thread id, and gives it
// back when it ends.
#include <windows.h>

#include <cstdlib>

namespace {

// The layout the C++ ABI gives __cxa_eh_globals.
struct ExceptionRecord {
  void* caughtExceptions;
  unsigned int uncaughtExceptions;
};

// More threads than a host runs at once; 0 is no thread's id.
constexpr int kRecords = 256;
struct Slot {
  volatile LONG owner;
  ExceptionRecord record;
};
Slot slots[kRecords];

ExceptionRecord* Find(LONG thread) {
  for (Slot& slot : slots)
    if (slot.owner == thread) return &slot.record;
  return nullptr;
}

ExceptionRecord* Claim(LONG thread) {
  for (Slot& slot : slots) {
    if (slot.owner == 0 && InterlockedCompareExchange(&slot.owner, thread, 0) == 0) {
      slot.record = {nullptr, 0};
      return &slot.record;
    }
  }
  // Every record held by a live thread: nothing sound is left to do.
  std::abort();
}

void NTAPI ReleaseOnThreadExit(PVOID, DWORD reason, PVOID) {
  if (reason != DLL_THREAD_DETACH) return;
  const LONG thread = LONG(GetCurrentThreadId());
  for (Slot& slot : slots)
    if (slot.owner == thread) InterlockedExchange(&slot.owner, 0);
}

}  // namespace

// The loader calls the module's TLS callbacks on every thread's exit.
extern "C" __attribute__((section(".CRT$XLK"), used))
const PIMAGE_TLS_CALLBACK korvidReleaseExceptionRecord = ReleaseOnThreadExit;

extern "C" ExceptionRecord* __cxa_get_globals_fast() noexcept {
  const LONG thread = LONG(GetCurrentThreadId());
  ExceptionRecord* record = Find(thread);
  return record ? record : Claim(thread);
}

extern "C" ExceptionRecord* __cxa_get_globals() noexcept { return __cxa_get_globals_fast(); }
