// Built only into the test copy of the plug-in: once armed with n, the n-th
// heap allocation after that fails as if memory had run out (operator new
// throws std::bad_alloc, the nothrow forms, the C allocators and GlobalAlloc
// return null); the allocations before and after it succeed. The C
// allocators are reached through the linker's --wrap, so the static C++
// runtime, stb and every library of the plug-in count too; GlobalAlloc
// through this module's own import table.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <new>

extern "C" void* __real_malloc(size_t size);
extern "C" void* __real_calloc(size_t count, size_t size);
extern "C" void* __real_realloc(void* block, size_t size);

namespace {

std::atomic<long> countdown{0};
std::atomic<long> failed{0};
std::atomic<long> seen{0};
std::atomic<void*> failedCaller{nullptr};

bool FailThisOne(void* caller) {
  seen.fetch_add(1, std::memory_order_relaxed);
  if (countdown.load(std::memory_order_relaxed) <= 0) return false;
  if (countdown.fetch_sub(1) != 1) return false;
  failed.fetch_add(1);
  failedCaller = caller;
  if (std::getenv("KORVID_FAULT_TRACE")) {
    HMODULE self = nullptr;
    GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCSTR>(&FailThisOne), &self);
    std::fprintf(stderr, "failed the allocation asked for at offset 0x%08x\n",
                 unsigned(uintptr_t(caller) - uintptr_t(self)));
  }
  return true;
}

void* Allocate(size_t size, void* caller) {
  if (FailThisOne(caller)) return nullptr;
  return __real_malloc(size ? size : 1);
}

}  // namespace

// n > 0 arms the countdown, 0 disarms it; both reset the counters.
extern "C" __declspec(dllexport) void KorvidTest_FailAllocation(long n) {
  countdown = n;
  failed = 0;
  seen = 0;
}
extern "C" __declspec(dllexport) long KorvidTest_FailedAllocations() { return failed; }
extern "C" __declspec(dllexport) long KorvidTest_Allocations() { return seen; }
// The code address that asked for the failed allocation, to name the site.
extern "C" __declspec(dllexport) void* KorvidTest_FailedCaller() { return failedCaller; }

#define KORVID_CALLER __builtin_return_address(0)

extern "C" void* __wrap_malloc(size_t size) {
  return FailThisOne(KORVID_CALLER) ? nullptr : __real_malloc(size);
}
extern "C" void* __wrap_calloc(size_t count, size_t size) {
  return FailThisOne(KORVID_CALLER) ? nullptr : __real_calloc(count, size);
}
extern "C" void* __wrap_realloc(void* block, size_t size) {
  return FailThisOne(KORVID_CALLER) ? nullptr : __real_realloc(block, size);
}

void* operator new(size_t size) {
  void* p = Allocate(size, KORVID_CALLER);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](size_t size) {
  void* p = Allocate(size, KORVID_CALLER);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, KORVID_CALLER);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, KORVID_CALLER);
}
namespace {

HGLOBAL(WINAPI* realGlobalAlloc)(UINT, SIZE_T) = nullptr;

HGLOBAL WINAPI CountedGlobalAlloc(UINT flags, SIZE_T bytes) {
  return FailThisOne(KORVID_CALLER) ? nullptr : realGlobalAlloc(flags, bytes);
}

// Points this module's import of kernel32!GlobalAlloc at the counted one.
struct GlobalAllocHook {
  GlobalAllocHook() {
    HMODULE self = nullptr;
    GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCSTR>(&CountedGlobalAlloc), &self);
    FARPROC target = GetProcAddress(GetModuleHandleA("kernel32.dll"), "GlobalAlloc");
    if (!self || !target) return;
    uint8_t* base = reinterpret_cast<uint8_t*>(self);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!dir.VirtualAddress) return;
    for (auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
         imp->Name; ++imp) {
      for (auto* thunk = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk);
           thunk->u1.Function; ++thunk) {
        if (reinterpret_cast<FARPROC>(thunk->u1.Function) != target) continue;
        DWORD old = 0;
        VirtualProtect(&thunk->u1.Function, sizeof thunk->u1.Function, PAGE_READWRITE, &old);
        realGlobalAlloc =
            reinterpret_cast<decltype(realGlobalAlloc)>(reinterpret_cast<void*>(target));
        thunk->u1.Function = reinterpret_cast<decltype(thunk->u1.Function)>(&CountedGlobalAlloc);
        VirtualProtect(&thunk->u1.Function, sizeof thunk->u1.Function, old, &old);
      }
    }
  }
} globalAllocHook;

struct Thrown {
  int code;
};

__attribute__((noinline)) void Throw(int code) { throw Thrown{code}; }

}  // namespace

// An exception thrown and caught inside the plug-in on the calling thread:
// the code it carried.
extern "C" __declspec(dllexport) int KorvidTest_ThrowAndCatch(int code) {
  try {
    Throw(code);
  } catch (const Thrown& thrown) {
    return thrown.code;
  }
  return 0;
}

// Whether GlobalAlloc is counted (the import table was found and patched).
extern "C" __declspec(dllexport) int KorvidTest_CountsGlobalAlloc() {
  return realGlobalAlloc != nullptr;
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
