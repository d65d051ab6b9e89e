/* test_hooks.cpp: the testable build's second export. */
#include "testable/test_hooks.h"

#include "functions/stream_threshold.h"
#include "functions/rows/row_sets.h"
#include "host_link/dispatch.h"
#include "host_link/thread_context.h"
#include "platform/platform.h"

// Gives tests a table of function pointers into the running library. The context readers go
// through ExistingContext, so looking at a thread never changes what it holds, and the rest
// forward to the library's own state or services.
static void* Context() { return ExistingContext(); }

static bool ContextInputs(QuorelContextInputs* inputs) {
  const ThreadContext* context = ExistingContext();
  if (context == nullptr) return false;
  *inputs = {reinterpret_cast<uintptr_t>(context->handleTable), reinterpret_cast<uintptr_t>(context->slotTable),
             context->hostRoutine};
  return true;
}

static const void* AbortPoint() {
  const ThreadContext* context = ExistingContext();
  return context != nullptr ? context->abortPoint : nullptr;
}

static void AbortRequest() {
  ThreadContext* context = ExistingContext();
  // longjmp needs the frame that set the point to be still live; setjmp there then returns 1.
  // Without a context or a point, the call simply returns.
  if (context != nullptr && context->abortPoint != nullptr) longjmp(*context->abortPoint, 1);
}

static bool KeyHeld() { return g_library.keyHeld; }

static const RowLimits* RowWriterLimits() { return &RowWritersFor(3).limits; }

// The task must return normally: a jump out of it, as AbortRequest makes, would skip the leave and
// keep the lock held.
static void WhileLocked(void (*task)()) {
  plat_lock_enter(&g_library.lock);
  task();
  plat_lock_leave(&g_library.lock);
}

extern "C" QUOREL_EXPORT const QuorelTestHooks* QuorelTestHooksGet() {
  // Entries are matched to QuorelTestHooks by position; fault_failures and fault_live share a
  // type, so swapping them would still compile.
  static const QuorelTestHooks hooks = {fault_arm,       fault_failures,     fault_live,
                                        EventLog,        SetEventSink,       Context,
                                        ContextInputs,   AbortPoint,         AbortRequest,
                                        plat_block_lock_count,
                                        KeyHeld,         RowWritersInUse,    RowWriterSets,
                                        UseRowWriters,   RowWriterLimits,    StreamThreshold,
                                        SetStreamThreshold,                  WhileLocked};
  return &hooks;
}
