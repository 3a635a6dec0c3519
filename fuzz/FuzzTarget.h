// One fuzz target: an entry that takes arbitrary bytes. Built either into its
// own libFuzzer executable (fuzz/FuzzerMain.cpp picks the entry) or, with
// KORVID_FUZZ_REPLAY, registered by name for the regression replay test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using FuzzEntry = int (*)(const uint8_t* data, size_t size);

struct FuzzTargetInfo {
  const char* name;
  FuzzEntry entry;
};

#ifdef KORVID_FUZZ_REPLAY
// Registered targets in registration order; defined by the replay test.
void RegisterFuzzTarget(const char* name, FuzzEntry entry);
struct FuzzTargetRegistration {
  FuzzTargetRegistration(const char* name, FuzzEntry entry) { RegisterFuzzTarget(name, entry); }
};
#define KORVID_FUZZ_REGISTER(name, entry) \
  static FuzzTargetRegistration name##Registration(#name, entry);
#else
#define KORVID_FUZZ_REGISTER(name, entry)
#endif

[[noreturn]] void FuzzCheckFailed(const char* file, int line, const char* what);

// A broken promise of the code under test: a crash under the fuzzer, a test
// failure in the replay.
#define FUZZ_CHECK(cond) ((cond) ? (void)0 : FuzzCheckFailed(__FILE__, __LINE__, #cond))
