#include "host_link/thread_context.h"

#include "host_link/lifecycle_events.h"

constinit LibraryState g_library{};

#if QUOREL_CONTEXT_COPY
thread_local constinit ThreadContext* t_context = nullptr;
#endif

ThreadContext* ThreadStorageContext() { return static_cast<ThreadContext*>(plat_key_get(g_library.key)); }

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
  if (g_library.head != nullptr) g_library.head->newer = context;
  g_library.head = context;
}

static void Unlink(ThreadContext* context) {
  if (context->newer != nullptr) {
    context->newer->next = context->next;
  } else {
    g_library.head = context->next;
  }
  if (context->next != nullptr) context->next->newer = context->newer;
}

static void FreeContext(ThreadContext* context) {
  EmitEvent(EVENT_CONTEXT_FREED, reinterpret_cast<uintptr_t>(context));
  plat_heap_free(context);
}

// The key's callback, on a thread that ends holding a context (on Windows
// also on the thread that deletes the key, for every context still held).
// Until detach the context is in the list and only this callback can free
// it; after detach the unload has freed it or will, and value may already
// be gone, so it is not touched.
static void OnThreadEnd(void* value) {
  g_library.endingThreads.fetch_add(1);  // first: the unload waits for it
  // At process exit, other threads may have been killed holding the lock.
  if (!g_library.exiting.load(std::memory_order_relaxed) && !plat_process_ending()) {
    auto* context = static_cast<ThreadContext*>(value);
    plat_lock_enter(&g_library.lock);
    bool listed = g_library.attached;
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
  g_library.endingThreads.fetch_sub(1);  // the last the callback touches of the library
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
  g_library.attached = ok;
  plat_lock_leave(&g_library.lock);
  EmitEvent(EVENT_ATTACH, ok);
  return ok;
}

static bool g_exitStarted;

void LibraryExitStarts() { g_exitStarted = true; }

void LibraryUnloadStarts() { g_library.exiting.store(g_exitStarted, std::memory_order_relaxed); }

void LibraryDetach() {
  if (!g_library.attached) return;
  EmitEvent(EVENT_DETACH, 0);
  // Threads still inside requests at exit use their contexts, the key and
  // the lock until the system ends them: free none of it.
  if (g_library.exiting.load(std::memory_order_relaxed)) return;
  plat_lock_enter(&g_library.lock);
  g_library.attached = false;  // threads that end from now on leave their contexts to the unload
  FreeAllContexts();
  plat_lock_leave(&g_library.lock);
}

void LibraryTeardown() {
  EmitEvent(EVENT_TEARDOWN, 0);
  if (g_library.exiting.load(std::memory_order_relaxed)) return;
  // Outside the lock: on Windows, deleting the key waits for callbacks that
  // ending threads have begun, and those wait for the lock.
  if (g_library.keyHeld) plat_key_delete(g_library.key);
  plat_lock_enter(&g_library.lock);
  FreeAllContexts();
  g_library.keyHeld = false;
  plat_lock_leave(&g_library.lock);
  // A callback that an ending thread began before the key went may still be
  // on its way through the lock; the library's code and data must outlive it.
  while (g_library.endingThreads.load() != 0) plat_yield();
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
    FreeContext(context);
  }
}
