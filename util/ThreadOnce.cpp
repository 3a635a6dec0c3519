// pthread_once for the product's modules, which link with
// --wrap=pthread_once: the C++ runtime's one-time set-ups (static-local
// guards, thread-local storage, the locale, exception frames) all go
// through it. winpthreads' own keeps a heap record per once-object and
// uses it without checking that it got one, so memory running out at a
// first static-local initialisation became an access violation. This one
// allocates nothing: a state word in the once-object itself.
#include <windows.h>

#include <pthread.h>

namespace {

// winpthreads' values, so that an object set up by either reads the same.
constexpr long kNotRun = 0;
constexpr long kDone = 1;
constexpr long kRunning = 2;

}  // namespace

extern "C" int __wrap_pthread_once(pthread_once_t* once, void (*init)(void)) {
  if (!once || !init) return EINVAL;
  if (__atomic_load_n(once, __ATOMIC_ACQUIRE) == kDone) return 0;
  for (int spins = 0;; ++spins) {
    long seen = kNotRun;
    if (__atomic_compare_exchange_n(once, &seen, kRunning, false, __ATOMIC_ACQ_REL,
                                    __ATOMIC_ACQUIRE)) {
      // A set-up that throws leaves the object to be run again, as
      // std::call_once does.
      try {
        init();
      } catch (...) {
        __atomic_store_n(once, kNotRun, __ATOMIC_RELEASE);
        throw;
      }
      __atomic_store_n(once, kDone, __ATOMIC_RELEASE);
      return 0;
    }
    if (seen == kDone) return 0;
    // Another thread runs it; set-ups are short. Sleep(1) also lets a
    // thread of lower priority finish.
    Sleep(spins < 64 ? 0 : 1);
  }
}
