/* thread_context.cpp: the calling threads' contexts, from the library's load
   to its unload.

   A context's life, and who frees it:
     made          at attach for the loading thread, else on the thread's
                   first request: in its slot and at the list's newest end.
     thread ends   the key's callback (OnThreadEnd) unlinks and frees it.
     unload starts with the contexts of threads still alive in the list;
                   threads that end now run their callbacks beside the
                   unload, each counted in endingThreads while it runs.
     detach        clears `attached`, so that a callback from then on leaves
                   its context alone, and frees the whole list.
     teardown      deletes the key, frees any context made since detach, and
                   waits until no callback is left in the library's code.
   At process exit, processExiting is set before detach: other threads may
   still be inside requests, or killed inside them holding the lock, so
   thread ends, detach and teardown free nothing and take no lock; the system
   takes the memory back. */
#include "host_link/thread_context.h"

#include <atomic>

#include "host_link/lifecycle_events.h"

constinit LibraryState g_library{};

#if QUOREL_CONTEXT_COPY
thread_local constinit ThreadContext* t_context = nullptr;
#endif

namespace {

struct ContextList {
  ThreadContext* newest;
  /* From a successful attach until detach: the list owns the contexts and a
     thread's end releases its own. Detach runs only when it is set. */
  bool attached;
  std::atomic<bool> processExiting; /* its threads keep everything */
  std::atomic<int> endingThreads;   /* thread-end callbacks now running in the library */
};

constinit ContextList g_contexts{};

ThreadContext* NewContext() {
  auto* context = static_cast<ThreadContext*>(plat_heap_alloc(sizeof(ThreadContext)));
  if (context == nullptr) return nullptr;
  if (!plat_key_set(g_library.key, context)) {
    plat_heap_free(context);
    return nullptr;
  }
#if QUOREL_CONTEXT_COPY
  t_context = context;
#endif
  return context;
}

void Link(ThreadContext* context) {
  context->older = g_contexts.newest;
  if (g_contexts.newest != nullptr) g_contexts.newest->newer = context;
  g_contexts.newest = context;
}

void Unlink(ThreadContext* context) {
  if (context->newer != nullptr) {
    context->newer->older = context->older;
  } else {
    g_contexts.newest = context->older;
  }
  if (context->older != nullptr) context->older->newer = context->newer;
}

void FreeContext(ThreadContext* context) {
  EmitEvent(EVENT_CONTEXT_FREED, reinterpret_cast<uintptr_t>(context));
  plat_heap_free(context);
}

/* The caller holds the lock. */
void FreeAllContexts() {
  while (g_contexts.newest != nullptr) {
    ThreadContext* context = g_contexts.newest;
    g_contexts.newest = context->older;
    FreeContext(context);
  }
}

bool ProcessExiting() { return g_contexts.processExiting.load(std::memory_order_relaxed); }

// The key's callback, on a thread that ends holding a context (on Windows
// also on the thread that deletes the key, for every context still held).
// Until detach the context is in the list and only this callback can free
// it; after detach the unload has freed it or will, and value may already
// be gone, so it is not touched.
void OnThreadEnd(void* value) {
  g_contexts.endingThreads.fetch_add(1);  // first: the teardown waits for it
  // At process exit, other threads may have been killed holding the lock.
  if (!ProcessExiting() && !plat_process_ending()) {
    auto* context = static_cast<ThreadContext*>(value);
    plat_lock_enter(&g_library.lock);
    bool listed = g_contexts.attached;
    if (listed) Unlink(context);
    plat_lock_leave(&g_library.lock);
    if (listed) FreeContext(context);
  }
#if QUOREL_CONTEXT_COPY
  // A later callback of the host on this thread may still send a request:
  // it finds no context and makes a fresh one, which the C library's next
  // round of callbacks releases.
  t_context = nullptr;
#endif
  g_contexts.endingThreads.fetch_sub(1);  // the last the callback touches of the library
}

}  // namespace

ThreadContext* ThreadStorageContext() { return static_cast<ThreadContext*>(plat_key_get(g_library.key)); }

ThreadContext* NewCurrentContext() {
  ThreadContext* context = NewContext();
  if (context == nullptr) return nullptr;
  plat_lock_enter(&g_library.lock);
  Link(context);
  plat_lock_leave(&g_library.lock);
  return context;
}

void LibraryConstruct() {
  EmitEvent(EVENT_CONSTRUCT, 0);
  plat_lock_init(&g_library.lock);
}

bool LibraryAttach() {
  plat_lock_enter(&g_library.lock);
  bool ok = true;
  if (!g_library.keyHeld) g_library.keyHeld = plat_key_create(&g_library.key, OnThreadEnd);
  if (!g_library.keyHeld) {
    ok = false;
  } else if (ExistingContext() == nullptr) {
    // A loading thread without a context still loads: it gets one on its
    // first request, like any other thread.
    ThreadContext* context = NewContext();
    if (context != nullptr) Link(context);
  }
  g_contexts.attached = ok;
  plat_lock_leave(&g_library.lock);
  EmitEvent(EVENT_ATTACH, ok);
  return ok;
}

void LibraryExitStarts() { g_contexts.processExiting.store(true, std::memory_order_relaxed); }

void LibraryDetach() {
  if (!g_contexts.attached) return;
  EmitEvent(EVENT_DETACH, 0);
  // Threads still inside requests at exit use their contexts, the key and
  // the lock until the system ends them: free none of it.
  if (ProcessExiting()) return;
  plat_lock_enter(&g_library.lock);
  g_contexts.attached = false;  // threads that end from now on leave their contexts to the unload
  FreeAllContexts();
  plat_lock_leave(&g_library.lock);
}

void LibraryTeardown() {
  EmitEvent(EVENT_TEARDOWN, 0);
  if (ProcessExiting()) return;
  // Outside the lock: on Windows, deleting the key waits for callbacks that
  // ending threads have begun, and those wait for the lock.
  if (g_library.keyHeld) plat_key_delete(g_library.key);
  plat_lock_enter(&g_library.lock);
  FreeAllContexts();
  g_library.keyHeld = false;
  plat_lock_leave(&g_library.lock);
  // A callback that an ending thread began before the key went may still be
  // on its way through the lock; the library's code and data must outlive it.
  while (g_contexts.endingThreads.load() != 0) plat_yield();
  plat_lock_destroy(&g_library.lock);
}
