/* loader_posix.cpp: the library's load and unload on POSIX systems, the
   second door beside DispatchAPI. Constructors run in rising priority and
   destructors in falling priority, those without a priority first, so the
   order is construct, attach ... unload start, detach, teardown. All the
   destructors go through the same fini list at dlclose and at process exit
   (a teardown registered with atexit would run before detach at exit). */
#include "host_link/thread_context.h"

// The exit list, entered for this library. At exit its entries run before
// any library's destructors; at dlclose they run from this library's own
// destructors, after OnUnloadStart (crtbegin's entry, which runs them, sits
// before ours in the plain fini list, which runs backwards and before the
// ones with priorities). So the entry only notes that it ran, and the unload
// start tells exit from dlclose by it.
extern "C" int __cxa_atexit(void (*function)(void*), void* argument, void* library);
extern "C" void* __dso_handle;

static bool g_exitListRan;

static void OnExitList(void*) { g_exitListRan = true; }

__attribute__((constructor(101))) static void OnConstruct() {
  LibraryConstruct();
  __cxa_atexit(OnExitList, nullptr, &__dso_handle);
}
__attribute__((destructor)) static void OnUnloadStart() {
  if (g_exitListRan) LibraryExitStarts();
}
__attribute__((constructor(102))) static void OnAttach() { LibraryAttach(); }
__attribute__((destructor(102))) static void OnDetach() { LibraryDetach(); }
__attribute__((destructor(101))) static void OnTeardown() { LibraryTeardown(); }
