/* platform.h: every operating-system service the library uses, by plain name.
   posix.cpp and win32.cpp each implement all of it for their platform, the
   services that can fail as plain system calls (system.h) that
   fallible_services.cpp wraps with a test-only failure switch (faults.h).
   Nothing above this folder includes a system header of one platform, and
   nothing in it calls back up: the loader's hooks live with the library's
   lifecycle, in host_link/. */
#ifndef QUOREL_PLATFORM_H
#define QUOREL_PLATFORM_H

#include <csetjmp>
#include <cstddef>
#include <cstdint>

/* Thread-local key: one per library, holding each thread's context. When a
   thread that holds a value under it ends, on_end runs on that thread with
   the value, once, without the loader's lock. Windows keeps the values per
   fiber: there on_end also runs when a fiber that holds one is deleted, and
   at process exit for the exiting thread's value (before the loader's exit
   notifications). Deleting the key on POSIX runs no on_end, but one that an
   ending thread's C library had already picked up may still start after it;
   on Windows it waits for those running on ending threads, then runs on_end
   on the deleting thread for every value still held, and none starts after. */
typedef uintptr_t plat_key;
typedef void (*plat_thread_end)(void* value);
bool plat_key_create(plat_key* key, plat_thread_end on_end);
void plat_key_delete(plat_key key);
void* plat_key_get(plat_key key);
bool plat_key_set(plat_key key, void* value);

/* The library's one lock; storage large enough for any platform's lock. */
struct plat_lock {
  alignas(16) unsigned char storage[64];
};
void plat_lock_init(plat_lock* lock);
void plat_lock_enter(plat_lock* lock);
void plat_lock_leave(plat_lock* lock);
void plat_lock_destroy(plat_lock* lock);

/* Lets another thread run. */
void plat_yield();

/* Whether the system has begun to end the process, killing its other
   threads wherever they were. Where it lets them run on (POSIX), false: the
   loader hooks tell exit from unload there. */
bool plat_process_ending();

/* Zero-filled blocks from the process heap, for thread contexts. */
void* plat_heap_alloc(size_t size);
void plat_heap_free(void* block);

/* Zero-filled movable blocks named by a system handle (0 = none). A block
   keeps one address from allocation until it is freed. */
uintptr_t plat_block_alloc(uint32_t size);
void* plat_block_lock(uintptr_t block); /* null when it cannot be locked */
void plat_block_unlock(uintptr_t block);
void plat_block_free(uintptr_t block);
size_t plat_block_size(uintptr_t block);
unsigned plat_block_lock_count(uintptr_t block); /* locks now held on it */

/* Scratch memory from the C runtime's heap, for the length of one call. */
void* plat_scratch_alloc(size_t size);
void plat_scratch_free(void* block);

/* The abort point of a request. setjmp must run in the frame that stays
   live, so it is a macro rather than a function. */
typedef jmp_buf plat_abort_point;
#define plat_abort_set(point) setjmp(point)

#endif
