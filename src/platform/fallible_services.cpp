/* fallible_services.cpp: every platform service that can fail, the same on
   every platform: a test-only failure switch before the system call, and a
   count of the resources held, so that tests can make the N-th call fail and
   see that nothing leaks. Scratch memory comes from the C runtime's heap
   everywhere. */
#include <cstdlib>

#include "platform/faults.h"
#include "platform/platform.h"
#include "platform/system.h"

bool plat_key_create(plat_key* key, plat_thread_end on_end) {
  return !fault_hit(PLAT_KEY_CREATE) && sys_key_create(key, on_end);
}

bool plat_key_set(plat_key key, void* value) { return !fault_hit(PLAT_KEY_SET) && sys_key_set(key, value); }

void* plat_heap_alloc(size_t size) {
  if (fault_hit(PLAT_HEAP_ALLOC)) return nullptr;
  void* block = sys_heap_alloc(size);
  if (block != nullptr) fault_count(PLAT_HEAP_ALLOC, 1);
  return block;
}

void plat_heap_free(void* block) {
  if (block == nullptr) return;
  fault_count(PLAT_HEAP_ALLOC, -1);
  sys_heap_free(block);
}

uintptr_t plat_block_alloc(uint32_t size) {
  if (fault_hit(PLAT_BLOCK_ALLOC)) return 0;
  uintptr_t block = sys_block_alloc(size);
  if (block != 0) fault_count(PLAT_BLOCK_ALLOC, 1);
  return block;
}

void* plat_block_lock(uintptr_t block) { return fault_hit(PLAT_BLOCK_LOCK) ? nullptr : sys_block_lock(block); }

void plat_block_free(uintptr_t block) {
  fault_count(PLAT_BLOCK_ALLOC, -1);
  sys_block_free(block);
}

void* plat_scratch_alloc(size_t size) {
  if (fault_hit(PLAT_SCRATCH_ALLOC)) return nullptr;
  void* block = std::malloc(size);
  if (block != nullptr) fault_count(PLAT_SCRATCH_ALLOC, 1);
  return block;
}

void plat_scratch_free(void* block) {
  if (block != nullptr) fault_count(PLAT_SCRATCH_ALLOC, -1);
  std::free(block);
}
