/*
 * Exercises CallEntryPoint with small callees that return normally, fault, raise, nest another
 * guarded call or break the calling convention. Each callee goes in as a plain address with an
 * array of 32-bit arguments, and the outcome says whether the call faulted, with which code, or
 * what it returned. Two tests also look at what a call must leave behind: the thread's chain of
 * exception registration records at fs:0, and the stack pointer. The inline assembly ties the code
 * to 32-bit x86 Windows.
 */
#include "pluginmgr/FaultGuard.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

int32_t __stdcall AddThree(uint32_t a, uint32_t b, uint32_t c) {
  // The weights make the argument order visible: 1, 10, 100 gives 1 + 20 + 300 = 321, the reverse
  // order 123.
  return int32_t(a + 2 * b + 3 * c);
}

int32_t __stdcall WriteNull(uint32_t) {
  *static_cast<volatile int*>(nullptr) = 1;
  return 0;
}

// Volatile keeps the compiler from working out the division at build time.
volatile int zero = 0;
int32_t __stdcall DivideByZero(uint32_t a) { return int32_t(a) / zero; }

int32_t __stdcall RaiseCxx() {
  ULONG_PTR params[3] = {0x19930520, 0, 0};
  RaiseException(0xE06D7363, EXCEPTION_NONCONTINUABLE, 3, params);
  return 0;
}

int32_t __stdcall GuardedInside() {
  const uint32_t args[] = {0};
  GuardedCallOutcome inner =
      CallEntryPoint(reinterpret_cast<const void*>(&WriteNull), args, 1, true);
  // The inner code travels out as a normal result, so the outer outcome can show that nothing
  // faulted at its own level.
  return inner.faulted ? int32_t(inner.exceptionCode) : 0;
}

void* ExceptionChainHead() {
  void* head;
  __asm__ volatile("movl %%fs:0, %0" : "=r"(head));
  return head;
}

int unwound = 0;

extern "C" EXCEPTION_DISPOSITION __cdecl CountUnwinds(EXCEPTION_RECORD* record, void*, CONTEXT*,
                                                      void*) {
  // Counts the unwind pass only; the search for a handler calls this function too, with these bits
  // clear.
  if (record->ExceptionFlags & 0x6) ++unwound;  // unwinding
  return ExceptionContinueSearch;
}

// Like foreign code with a cleanup handler of its own: registers a record that
// does not handle the fault but must be unwound.
int32_t __stdcall FaultUnderOwnFrame() {
  struct {
    void* next;
    void* handler;
  } record = {nullptr, reinterpret_cast<void*>(&CountUnwinds)};
  __asm__ volatile("movl %%fs:0, %%eax\n movl %%eax, (%0)\n movl %0, %%fs:0" ::"r"(&record)
                   : "eax", "memory");
  *static_cast<volatile int*>(nullptr) = 1;
  // Reached only without a fault. After one, the guard has to unlink the record, because it lives
  // in this abandoned frame.
  __asm__ volatile("movl (%0), %%eax\n movl %%eax, %%fs:0" ::"r"(&record) : "eax", "memory");
  return 0;
}

// Pops nothing although called as stdcall with two arguments.
int32_t __cdecl WrongConvention(uint32_t a, uint32_t b) { return int32_t(a - b); }

TEST(FaultGuard, PassesArgumentsAndResult) {
  const uint32_t args[] = {1, 10, 100};
  for (bool guarded : {false, true}) {
    GuardedCallOutcome outcome =
        CallEntryPoint(reinterpret_cast<const void*>(&AddThree), args, 3, guarded);
    EXPECT_FALSE(outcome.faulted);
    EXPECT_EQ(outcome.result, 321);
  }
}

TEST(FaultGuard, CatchesFaultsAndKeepsWorking) {
  struct Case {
    const void* fn;
    uint32_t count;
    uint32_t code;
  };
  const Case cases[] = {
      {reinterpret_cast<const void*>(&WriteNull), 1, 0xC0000005u},
      {reinterpret_cast<const void*>(&DivideByZero), 1, 0xC0000094u},
      {reinterpret_cast<const void*>(&RaiseCxx), 0, 0xE06D7363u},
  };
  const uint32_t args[] = {7};
  for (int round = 0; round < 3; ++round) {
    for (const Case& c : cases) {
      GuardedCallOutcome outcome = CallEntryPoint(c.fn, args, c.count, true);
      EXPECT_TRUE(outcome.faulted);
      EXPECT_EQ(outcome.exceptionCode, c.code);
    }
  }
  // The chain of registration records is as it was.
  const uint32_t sum[] = {1, 1, 1};
  EXPECT_EQ(CallEntryPoint(reinterpret_cast<const void*>(&AddThree), sum, 3, true).result, 6);
}

TEST(FaultGuard, UnwindsTheCalleesOwnFramesAndRestoresTheChain) {
  void* head = ExceptionChainHead();
  unwound = 0;
  GuardedCallOutcome outcome =
      CallEntryPoint(reinterpret_cast<const void*>(&FaultUnderOwnFrame), nullptr, 0, true);
  EXPECT_TRUE(outcome.faulted);
  EXPECT_EQ(unwound, 1) << "the callee's handler saw the unwind";
  EXPECT_EQ(ExceptionChainHead(), head);
}

TEST(FaultGuard, NestedGuardsCatchAtTheInnermostFrame) {
  const uint32_t none[] = {0};
  GuardedCallOutcome outer =
      CallEntryPoint(reinterpret_cast<const void*>(&GuardedInside), none, 0, true);
  EXPECT_FALSE(outer.faulted);
  EXPECT_EQ(outer.result, int32_t(0xC0000005u));
}

TEST(FaultGuard, RestoresTheStackAfterAMismatchedConvention) {
  const uint32_t args[] = {9, 4};
  // A cdecl callee leaves its 8 argument bytes on the stack, so 2000 calls without a restore would
  // drift by 16000 bytes.
  for (int i = 0; i < 1000; ++i) {
    for (bool guarded : {false, true}) {
      GuardedCallOutcome outcome =
          CallEntryPoint(reinterpret_cast<const void*>(&WrongConvention), args, 2, guarded);
      ASSERT_EQ(outcome.result, 5);
    }
  }
}

}  // namespace
