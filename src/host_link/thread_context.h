/* thread_context.h: the library's process-wide state and each calling
   thread's context. Contexts are made on a thread's first request (the
   loading thread's at attach) and live until the library is unloaded. */
#ifndef QUOREL_THREAD_CONTEXT_H
#define QUOREL_THREAD_CONTEXT_H

#include <cstdint>

#include "platform/platform.h"

struct HandleTable;
struct SlotTable;

struct ThreadContext {
  ThreadContext* next;       /* the context created before this one */
  uintptr_t hostRoutine;     /* kept for the host, never called */
  HandleTable* handleTable;  /* null until InitThread */
  SlotTable* slotTable;      /* null until InitThread */
  plat_abort_point* abortPoint; /* the current request's, in its frame; null between requests */
};

struct LibraryState {
  plat_lock lock;      /* guards head and the key's creation and release */
  plat_key key;
  bool keyHeld;
  bool attached;       /* detach runs only after a successful attach */
  bool exiting;        /* the process is ending: its threads keep everything */
  ThreadContext* head; /* newest context */
};

extern LibraryState g_library;

/* Load and unload, called by the loader hooks (loader_posix.cpp,
   loader_win32.cpp) in this order:
   construct, attach ... detach, teardown. At process exit, other threads
   may still be inside requests: detach and teardown then release nothing
   (the system takes the memory back), while an unload of the library, with
   no request running, releases every context once. */
void LibraryConstruct();
bool LibraryAttach();
void LibraryDetach();
void LibraryTeardown();

/* Where the system lets other threads run on while the process exits, the
   loader hooks tell exit from unload: LibraryExitStarts runs when the
   process starts to exit (and, harmlessly, during an unload), and
   LibraryUnloadStarts before detach in both cases. */
void LibraryExitStarts();
void LibraryUnloadStarts();

/* The calling thread's context, created on first use; null when the library
   holds no key or the context cannot be made (the next call tries again). */
ThreadContext* CurrentContext();

/* The calling thread's context if it has one; never creates. */
ThreadContext* ExistingContext();

/* Releases every context in the list; the caller holds the lock. */
void FreeAllContexts();

#endif
