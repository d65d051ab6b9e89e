#include "host_link/thread_context.h"

#include "host_link/lifecycle_events.h"

LibraryState g_library;

#if QUOREL_CONTEXT_COPY
thread_local constinit ThreadContext* t_context = nullptr;
#endif

ThreadContext* SlotContext() { return static_cast<ThreadContext*>(plat_key_get(g_library.key)); }

static ThreadContext* NewContext() {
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

static void Link(ThreadContext* context) {
  context->next = g_library.head;
  g_library.head = context;
}

void LibraryConstruct() {
  EmitEvent(EVENT_CONSTRUCT, 0);
  plat_lock_init(&g_library.lock);
}

bool LibraryAttach() {
  plat_lock_enter(&g_library.lock);
  bool ok = true;
  if (!g_library.keyHeld) g_library.keyHeld = plat_key_create(&g_library.key);
  if (!g_library.keyHeld) {
    ok = false;
  } else if (ExistingContext() == nullptr) {
    // A loading thread without a context still loads: it gets one on its
    // first request, like any other thread.
    ThreadContext* context = NewContext();
    if (context != nullptr) Link(context);
  }
  g_library.attached = ok;
  plat_lock_leave(&g_library.lock);
  EmitEvent(EVENT_ATTACH, ok);
  return ok;
}

static bool g_exitStarted;

void LibraryExitStarts() { g_exitStarted = true; }

void LibraryUnloadStarts() { g_library.exiting = g_exitStarted; }

void LibraryDetach() {
  if (!g_library.attached) return;
  EmitEvent(EVENT_DETACH, 0);
  // Threads still inside requests at exit use their contexts, the key and
  // the lock until the system ends them: free none of it.
  if (g_library.exiting) return;
  plat_lock_enter(&g_library.lock);
  FreeAllContexts();
  g_library.attached = false;
  plat_lock_leave(&g_library.lock);
}

void LibraryTeardown() {
  EmitEvent(EVENT_TEARDOWN, 0);
  if (g_library.exiting) return;
  plat_lock_enter(&g_library.lock);
  FreeAllContexts();
  if (g_library.keyHeld) {
    plat_key_delete(g_library.key);
    g_library.keyHeld = false;
  }
  plat_lock_leave(&g_library.lock);
  plat_lock_destroy(&g_library.lock);
}

ThreadContext* NewCurrentContext() {
  ThreadContext* context = NewContext();
  if (context == nullptr) return nullptr;
  plat_lock_enter(&g_library.lock);
  Link(context);
  plat_lock_leave(&g_library.lock);
  return context;
}

void FreeAllContexts() {
  while (g_library.head != nullptr) {
    ThreadContext* context = g_library.head;
    g_library.head = context->next;
    EmitEvent(EVENT_CONTEXT_FREED, reinterpret_cast<uintptr_t>(context));
    plat_heap_free(context);
  }
}
