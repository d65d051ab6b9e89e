/* scratch.cpp: scratch memory for the length of one call, from the C
   runtime's heap on every platform. */
#include <cstdlib>

#include "platform/faults.h"
#include "platform/platform.h"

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
