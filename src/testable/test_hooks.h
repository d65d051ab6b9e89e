/* test_hooks.h: what the testable build of the library exports beside
   DispatchAPI, for tests that load it: failure switches for the platform
   services, counts of live resources, lifecycle events and a look at the
   calling thread's context. The product build exports none of it. */
#ifndef QUOREL_TEST_HOOKS_H
#define QUOREL_TEST_HOOKS_H

#include <cstddef>
#include <cstdint>

#include "functions/rows/row_writers.h"
#include "host_link/lifecycle_events.h"
#include "platform/faults.h"

typedef void (*QuorelEventSink)(int event, uintptr_t argument);

/* What InitThread recorded in a thread's context. */
struct QuorelContextInputs {
  uintptr_t handleTable, slotTable, hostRoutine;
};

struct QuorelTestHooks {
  /* The nth call of the service from now fails (1 = the next); 0 disarms. */
  void (*fail_at)(int service, int nth);
  /* How many calls of the service have been made to fail so far. */
  long (*failures)(int service);
  /* Live contexts (PLAT_HEAP_ALLOC) or handle blocks (PLAT_BLOCK_ALLOC). */
  long (*live)(int service);
  /* Names of the lifecycle events so far, space-separated. */
  const char* (*event_log)();
  /* Receives every later event, even those during unload. */
  void (*set_sink)(QuorelEventSink sink);
  /* The calling thread's context, or null; never creates one. */
  void* (*context)();
  /* What InitThread recorded in the calling thread's context; false, and
     nothing written, when the thread has none. Never creates one. */
  bool (*context_inputs)(QuorelContextInputs* inputs);
  /* The calling thread's current abort point: null between requests and on
     a thread without a context. */
  const void* (*abort_point)();
  /* Jumps to the calling thread's abort point, abandoning the request. */
  void (*abort_request)();
  unsigned (*block_lock_count)(uintptr_t block);
  /* Whether the library holds its thread-local key. */
  bool (*key_held)();
  /* The name of the row writers the fill uses: plain, sse2, avx2 or avx512. */
  const char* (*row_writers)();
  /* How many sets of row writers this processor runs, least first (plain,
     then sse2, avx2 and avx512, or neon); and which of them, by its place
     in that order (-1: the one chosen as at load), the fills that follow
     use. False, and nothing changed, for a set the processor does not run. */
  int (*row_writer_sets)();
  bool (*use_row_writers)(int set);
  /* Where the set in use changes how it writes a row (row_writers.h). */
  const RowLimits* (*row_writer_limits)();
  /* The streaming threshold: fills of more bytes than this go around the
     cache. A test may lower it so that small bitmaps reach those rows; it
     holds for the fills that follow. */
  size_t (*stream_threshold)();
  void (*set_stream_threshold)(size_t bytes);
  /* Runs the task while holding the library's lock, as a thread that
     creates or releases a context holds it for a moment. */
  void (*while_locked)(void (*task)());
};

typedef const QuorelTestHooks* (*QuorelTestHooksFn)();

#endif
