/* loader_posix.cpp: the library's load and unload on POSIX systems, the
   second door beside DispatchAPI. Constructors run in rising priority and
   destructors in falling priority, so the order is construct, attach ...
   detach, teardown. Both destructors go through the same fini list at
   dlclose and at process exit (a teardown registered with atexit would run
   before detach at exit). */
#include "host_link/thread_context.h"

__attribute__((constructor(101))) static void OnConstruct() { LibraryConstruct(); }
__attribute__((constructor(102))) static void OnAttach() { LibraryAttach(); }
__attribute__((destructor(102))) static void OnDetach() { LibraryDetach(); }
__attribute__((destructor(101))) static void OnTeardown() { LibraryTeardown(); }
