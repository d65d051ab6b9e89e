/* faults.h: test-only failure switches and counters of the platform layer.
   In the product build every switch compiles to "never fails". In the
   testable build (QUOREL_TEST_HOOKS) a test can make the N-th call of a
   service fail, count live resources and watch lifecycle events. */
#ifndef QUOREL_FAULTS_H
#define QUOREL_FAULTS_H

#include <cstdint>

enum plat_service {
  PLAT_KEY_CREATE,
  PLAT_KEY_SET,
  PLAT_HEAP_ALLOC,
  PLAT_BLOCK_ALLOC,
  PLAT_BLOCK_LOCK,
  PLAT_SCRATCH_ALLOC,
  PLAT_SERVICE_COUNT
};

enum plat_event {
  PLAT_EVENT_CONSTRUCT,
  PLAT_EVENT_ATTACH,
  PLAT_EVENT_DETACH,
  PLAT_EVENT_TEARDOWN,
  PLAT_EVENT_CONTEXT_FREED, /* argument: the context's address */
  PLAT_EVENT_COUNT
};

#ifdef QUOREL_TEST_HOOKS
bool fault_hit(plat_service service);  /* true: this call must fail */
void fault_count(plat_service service, int delta); /* live resources */
void fault_event(plat_event event, uintptr_t argument);

/* What the test hooks reach: arming, counts, the event log and its sink. */
void fault_arm(int service, int nth);
long fault_failures(int service);
long fault_live(int service);
const char* fault_log();
void fault_set_sink(void (*sink)(int, uintptr_t));
#else
inline bool fault_hit(plat_service) { return false; }
inline void fault_count(plat_service, int) {}
inline void fault_event(plat_event, uintptr_t) {}
#endif

#endif
