/* posix.cpp: the platform services on POSIX systems. */
#include <pthread.h>
#include <sched.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/platform.h"
#include "platform/system.h"

// Thread keys and locks map onto pthreads, and memory comes from the C heap. A block handle is
// really a pointer to a header that sits just before the data, so locking only counts and steps
// past that header, and size and lock count are read straight from it. Handles must therefore be
// nonzero and not yet freed.
bool sys_key_create(plat_key* key, plat_thread_end on_end) {
  pthread_key_t k;
  if (pthread_key_create(&k, on_end) != 0) return false;
  *key = k;
  return true;
}

void plat_key_delete(plat_key key) { pthread_key_delete(static_cast<pthread_key_t>(key)); }

void* plat_key_get(plat_key key) { return pthread_getspecific(static_cast<pthread_key_t>(key)); }

bool sys_key_set(plat_key key, void* value) {
  return pthread_setspecific(static_cast<pthread_key_t>(key), value) == 0;
}

static_assert(sizeof(pthread_mutex_t) <= sizeof(plat_lock::storage), "lock storage too small");

static pthread_mutex_t* Mutex(plat_lock* lock) { return reinterpret_cast<pthread_mutex_t*>(lock->storage); }

// Placement new begins the mutex's lifetime inside the raw storage, which Mutex then reinterprets;
// init must come before any enter.
void plat_lock_init(plat_lock* lock) { pthread_mutex_init(new (lock->storage) pthread_mutex_t, nullptr); }
void plat_lock_enter(plat_lock* lock) { pthread_mutex_lock(Mutex(lock)); }
void plat_lock_leave(plat_lock* lock) { pthread_mutex_unlock(Mutex(lock)); }
void plat_lock_destroy(plat_lock* lock) { pthread_mutex_destroy(Mutex(lock)); }

void plat_yield() { sched_yield(); }

bool plat_process_ending() { return false; }

void* sys_heap_alloc(size_t size) { return std::calloc(1, size); }

void sys_heap_free(void* block) { std::free(block); }

/* A movable block is a header followed by the data; the handle is the
   header's address, so the data never move. */
struct BlockHeader {
  uint64_t size;
  uint32_t locks;
  // Keeps the header at 16 bytes even where uint64_t is aligned to 4, which would otherwise give
  // 12 and fail the assertion below.
  uint32_t pad;
};
static_assert(sizeof(BlockHeader) % 8 == 0, "data stay 8-byte aligned");

static BlockHeader* Header(uintptr_t block) { return reinterpret_cast<BlockHeader*>(block); }

uintptr_t sys_block_alloc(uint32_t size) {
  // Where size_t is 32 bits, the header could wrap the total past zero.
  uint64_t total = uint64_t{size} + sizeof(BlockHeader);
  // With a 32-bit size_t, 0xFFFFFFFF + 16 would be cut to 15, less than the header itself; such a
  // size is refused with 0.
  if (total != static_cast<size_t>(total)) return 0;
  auto* header = static_cast<BlockHeader*>(std::calloc(1, static_cast<size_t>(total)));
  if (header == nullptr) return 0;
  header->size = size;
  return reinterpret_cast<uintptr_t>(header);
}

void* sys_block_lock(uintptr_t block) {
  BlockHeader* header = Header(block);
  header->locks++;
  return header + 1;
}

void plat_block_unlock(uintptr_t block) {
  BlockHeader* header = Header(block);
  // An unlock without a matching lock leaves the count at 0 instead of wrapping to the largest
  // unsigned value.
  if (header->locks > 0) header->locks--;
}

void sys_block_free(uintptr_t block) { std::free(Header(block)); }

size_t plat_block_size(uintptr_t block) { return static_cast<size_t>(Header(block)->size); }

unsigned plat_block_lock_count(uintptr_t block) { return Header(block)->locks; }
