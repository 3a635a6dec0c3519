// Calls into foreign code (stdcall entry points of plug-in DLLs), optionally
// under a structured-exception frame that turns any fault raised inside the
// call - access violation, division by zero, a C++ throw - into a result.
#pragma once

#include <cstdint>

struct GuardedCallOutcome {
  int32_t result = 0;          // the entry point's result when it returned
  bool faulted = false;        // an exception was caught
  uint32_t exceptionCode = 0;  // its code when faulted
  uint32_t exceptionFlags = 0;
  uint32_t parameterCount = 0;
  uintptr_t parameters[15] = {};
};

// Calls fn (Windows standard calling convention, 32-bit arguments, i32 result)
// with count arguments. The stack pointer is restored afterwards, so a callee
// that pops the wrong number of bytes cannot upset the caller. With guarded
// false, exceptions pass through to the callers' handlers.
GuardedCallOutcome CallEntryPoint(const void* fn, const uint32_t* args, uint32_t count,
                                  bool guarded);

// Raises the caught exception again (same code and parameters), for callers
// that put their own state right first and then let the fault pass on.
[[noreturn]] void RaiseAgain(const GuardedCallOutcome& outcome);
