#include "pluginmgr/FaultGuard.h"

#include <windows.h>

// i686 GCC has no __try. The thunk below registers an exception-registration
// record on the thread's FS:[0] chain around the call; the record lives on the
// stack (the system refuses records outside it) and carries the callee-saved
// registers and stack pointer of the thunk. The handler unwinds the frames
// above it with RtlUnwind (running the plug-in's own unwind handlers) and then
// resumes inside the thunk from the saved registers, as __except does.

namespace {

struct GuardFrame {
  GuardFrame* next;  // +0: EXCEPTION_REGISTRATION_RECORD
  void* handler;     // +4
  uint32_t ebp;      // +8
  uint32_t ebx;      // +12
  uint32_t esi;      // +16
  uint32_t edi;      // +20
  uint32_t esp;      // +24
  uint32_t code;     // +28
  uint32_t flags;
  uint32_t parameterCount;
  uintptr_t parameters[EXCEPTION_MAXIMUM_PARAMETERS];
};

constexpr DWORD kUnwindingFlags = 0x2 | 0x4;  // EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND

}  // namespace

extern "C" {
int korvid_guarded_call(GuardFrame* frame, const void* fn, const uint32_t* args, uint32_t count,
                        int32_t* result);
int korvid_plain_call(const void* fn, const uint32_t* args, uint32_t count, int32_t* result);
__attribute__((noreturn)) void korvid_guard_resume(GuardFrame* frame);
EXCEPTION_DISPOSITION __cdecl korvid_guard_handler(EXCEPTION_RECORD* record, void* establisher,
                                                   CONTEXT* context, void* dispatcher);
}

__asm__(
    ".text\n"
    ".globl _korvid_guarded_call\n"
    "_korvid_guarded_call:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %ebx\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  movl 8(%ebp), %eax\n"  // frame
    "  movl %ebp, 8(%eax)\n"
    "  movl %ebx, 12(%eax)\n"
    "  movl %esi, 16(%eax)\n"
    "  movl %edi, 20(%eax)\n"
    "  movl %esp, 24(%eax)\n"
    "  movl $0, 28(%eax)\n"
    "  movl $_korvid_guard_handler, 4(%eax)\n"
    "  movl %fs:0, %ecx\n"
    "  movl %ecx, 0(%eax)\n"
    "  movl %eax, %fs:0\n"  // registered
    "  movl 16(%ebp), %esi\n"
    "  movl 20(%ebp), %ecx\n"
    "1:\n"
    "  testl %ecx, %ecx\n"
    "  jz 2f\n"
    "  decl %ecx\n"
    "  pushl (%esi,%ecx,4)\n"
    "  jmp 1b\n"
    "2:\n"
    "  call *12(%ebp)\n"
    "  movl 8(%ebp), %ecx\n"
    "  movl 24(%ecx), %esp\n"
    "  movl 24(%ebp), %edx\n"
    "  movl %eax, (%edx)\n"
    "  movl 0(%ecx), %eax\n"
    "  movl %eax, %fs:0\n"  // unregistered
    "  xorl %eax, %eax\n"
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebx\n"
    "  popl %ebp\n"
    "  ret\n"
    // Reached from the handler on a deeper stack; returns 1 from the thunk.
    ".globl _korvid_guard_resume\n"
    "_korvid_guard_resume:\n"
    "  movl 4(%esp), %eax\n"
    "  movl 8(%eax), %ebp\n"
    "  movl 12(%eax), %ebx\n"
    "  movl 16(%eax), %esi\n"
    "  movl 20(%eax), %edi\n"
    "  movl 24(%eax), %esp\n"
    "  movl 0(%eax), %ecx\n"
    "  movl %ecx, %fs:0\n"
    "  cld\n"
    "  movl $1, %eax\n"
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebx\n"
    "  popl %ebp\n"
    "  ret\n"
    // Same call without a frame; only restores the stack pointer.
    ".globl _korvid_plain_call\n"
    "_korvid_plain_call:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %esi\n"
    "  movl 12(%ebp), %esi\n"
    "  movl 16(%ebp), %ecx\n"
    "3:\n"
    "  testl %ecx, %ecx\n"
    "  jz 4f\n"
    "  decl %ecx\n"
    "  pushl (%esi,%ecx,4)\n"
    "  jmp 3b\n"
    "4:\n"
    "  call *8(%ebp)\n"
    "  leal -4(%ebp), %esp\n"
    "  movl 20(%ebp), %edx\n"
    "  movl %eax, (%edx)\n"
    "  xorl %eax, %eax\n"
    "  popl %esi\n"
    "  popl %ebp\n"
    "  ret\n");

extern "C" EXCEPTION_DISPOSITION __cdecl korvid_guard_handler(EXCEPTION_RECORD* record,
                                                              void* establisher, CONTEXT*, void*) {
  if (record->ExceptionFlags & kUnwindingFlags) return ExceptionContinueSearch;
  // RtlUnwind need not keep the callee-saved registers: the frame is re-read
  // from memory afterwards.
  GuardFrame* volatile frame = static_cast<GuardFrame*>(establisher);
  frame->code = record->ExceptionCode;
  frame->flags = record->ExceptionFlags;
  DWORD count = record->NumberParameters;
  if (count > EXCEPTION_MAXIMUM_PARAMETERS) count = EXCEPTION_MAXIMUM_PARAMETERS;
  frame->parameterCount = count;
  for (DWORD i = 0; i < count; ++i) frame->parameters[i] = record->ExceptionInformation[i];
  RtlUnwind(establisher, nullptr, record, nullptr);
  korvid_guard_resume(frame);
}

GuardedCallOutcome CallEntryPoint(const void* fn, const uint32_t* args, uint32_t count,
                                  bool guarded) {
  GuardedCallOutcome outcome;
  if (!guarded) {
    korvid_plain_call(fn, args, count, &outcome.result);
    return outcome;
  }
  GuardFrame frame = {};
  if (korvid_guarded_call(&frame, fn, args, count, &outcome.result) != 0) {
    outcome.faulted = true;
    outcome.exceptionCode = frame.code;
    outcome.exceptionFlags = frame.flags;
    outcome.parameterCount = frame.parameterCount;
    for (uint32_t i = 0; i < frame.parameterCount && i < 15; ++i)
      outcome.parameters[i] = frame.parameters[i];
    outcome.result = 0;
  }
  return outcome;
}

void RaiseAgain(const GuardedCallOutcome& outcome) {
  ULONG_PTR parameters[15];
  for (uint32_t i = 0; i < outcome.parameterCount; ++i) parameters[i] = outcome.parameters[i];
  // Non-continuable: the faulting instruction is gone, there is nothing to resume.
  RaiseException(outcome.exceptionCode, EXCEPTION_NONCONTINUABLE, outcome.parameterCount,
                 outcome.parameterCount ? parameters : nullptr);
  __builtin_unreachable();
}
