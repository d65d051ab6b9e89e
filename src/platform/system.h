/* system.h: the plain system calls behind the platform services that can
   fail, one set per platform (posix.cpp, win32.cpp). Only
   fallible_services.cpp calls them; it adds each service's test-only failure
   switch and count of live resources. */
#ifndef QUOREL_SYSTEM_H
#define QUOREL_SYSTEM_H

#include "platform/platform.h"

bool sys_key_create(plat_key* key, plat_thread_end on_end);
bool sys_key_set(plat_key key, void* value);
void* sys_heap_alloc(size_t size);
void sys_heap_free(void* block);
uintptr_t sys_block_alloc(uint32_t size);
void* sys_block_lock(uintptr_t block);
void sys_block_free(uintptr_t block);

#endif
