/* faults.h: test-only failure switches and counters of the platform
   services. In the product build every switch compiles to "never fails". In
   the testable build (QUOREL_TEST_HOOKS) a test can make the N-th call of a
   service fail and count the resources it holds. */
#ifndef QUOREL_FAULTS_H
#define QUOREL_FAULTS_H

enum plat_service {
  PLAT_KEY_CREATE,
  PLAT_KEY_SET,
  PLAT_HEAP_ALLOC,
  PLAT_BLOCK_ALLOC,
  PLAT_BLOCK_LOCK,
  PLAT_SCRATCH_ALLOC,
  PLAT_SERVICE_COUNT
};

#ifdef QUOREL_TEST_HOOKS
bool fault_hit(plat_service service);  /* true: this call must fail */
void fault_count(plat_service service, int delta); /* live resources */

/* What the test hooks reach: arming and counts. */
void fault_arm(int service, int nth);
long fault_failures(int service);
long fault_live(int service);
/* Arms switches from text such as "key_create:1,heap_alloc:2"; null arms none. */
void fault_arm_from_text(const char* text);
#else
inline bool fault_hit(plat_service) { return false; }
inline void fault_count(plat_service, int) {}
#endif

#endif
