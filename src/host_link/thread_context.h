/* thread_context.h: the library's process-wide state and each calling
   thread's context. Contexts are made on a thread's first request (the
   loading thread's at attach) and released when the thread ends or when the
   library is unloaded, whichever comes first, exactly once. */
#ifndef QUOREL_THREAD_CONTEXT_H
#define QUOREL_THREAD_CONTEXT_H

#include <cstdint>

#include "platform/platform.h"

struct HandleTable;
struct SlotTable;

struct ThreadContext {
  ThreadContext* older;      /* the context made before this one */
  ThreadContext* newer;      /* the one made after it, null at the newest */
  uintptr_t hostRoutine;     /* kept for the host, never called */
  HandleTable* handleTable;  /* null until InitThread */
  SlotTable* slotTable;      /* null until InitThread */
  plat_abort_point* abortPoint; /* the current request's, in its frame; null between requests */
};

/* The key through which every request finds its context, and the lock
   (the test hooks take it too); the rest of the library's state is
   thread_context.cpp's own. */
struct LibraryState {
  plat_lock lock; /* guards the context list, and the key's creation and release */
  plat_key key;
  bool keyHeld;
};

extern constinit LibraryState g_library;

/* Load and unload, called by the loader hooks (loader_posix.cpp,
   loader_win32.cpp) in this order:
   construct, attach ... [exit starts], detach, teardown.
   LibraryExitStarts comes before detach only when the unload is the
   process's exit: other threads may still be inside requests then, or have
   been killed inside them holding the lock, so detach and teardown release
   nothing and take no lock (the system takes the memory back), while an
   unload of the library, with no request running, releases every context
   still held once. */
void LibraryConstruct();
bool LibraryAttach();
void LibraryExitStarts();
void LibraryDetach();
void LibraryTeardown();

/* A copy of the calling thread's slot in the library's own thread-local
   storage, on targets where that storage is native (ELF): reading it costs a
   load, against a call into the C library, and every request looks its
   context up at least once. The slot stays the source of truth: the copy is
   set only after the slot and emptied by the thread-end callback that frees
   its context on that same thread, before any later callback of the host can
   send a request; an unload frees the other contexts together with every
   thread's copy (each load of the library starts with every copy empty).
   Windows DLLs go without: there thread_local would be emulated. */
#if defined(__ELF__)
#define QUOREL_CONTEXT_COPY 1
extern thread_local constinit ThreadContext* t_context;
#else
#define QUOREL_CONTEXT_COPY 0
#endif

/* The context in the calling thread's thread-storage slot under the key, or null. */
ThreadContext* ThreadStorageContext();
/* A new context for the calling thread, in its slot and the list; null
   when it cannot be made. */
ThreadContext* NewCurrentContext();

/* The calling thread's context if it has one; never creates. */
inline ThreadContext* ExistingContext() {
  if (!g_library.keyHeld) return nullptr;
#if QUOREL_CONTEXT_COPY
  if (t_context != nullptr) return t_context;
#endif
  return ThreadStorageContext();
}

/* The calling thread's context, created on first use; null when the library
   holds no key or the context cannot be made (the next call tries again). */
inline ThreadContext* CurrentContext() {
  ThreadContext* context = ExistingContext();
  if (context != nullptr || !g_library.keyHeld) return context;
  return NewCurrentContext();
}

#endif
