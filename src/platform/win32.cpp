/* win32.cpp: the platform services on Windows. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/platform.h"
#include "platform/system.h"

bool sys_key_create(plat_key* key) {
  DWORD index = TlsAlloc();
  if (index == TLS_OUT_OF_INDEXES) return false;
  *key = index;
  return true;
}

void plat_key_delete(plat_key key) { TlsFree(static_cast<DWORD>(key)); }

void* plat_key_get(plat_key key) { return TlsGetValue(static_cast<DWORD>(key)); }

bool sys_key_set(plat_key key, void* value) { return TlsSetValue(static_cast<DWORD>(key), value) != 0; }

static_assert(sizeof(CRITICAL_SECTION) <= sizeof(plat_lock::storage), "lock storage too small");

static CRITICAL_SECTION* Section(plat_lock* lock) { return reinterpret_cast<CRITICAL_SECTION*>(lock->storage); }

void plat_lock_init(plat_lock* lock) { InitializeCriticalSection(Section(lock)); }
void plat_lock_enter(plat_lock* lock) { EnterCriticalSection(Section(lock)); }
void plat_lock_leave(plat_lock* lock) { LeaveCriticalSection(Section(lock)); }
void plat_lock_destroy(plat_lock* lock) { DeleteCriticalSection(Section(lock)); }

void* sys_heap_alloc(size_t size) { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size); }

void sys_heap_free(void* block) { HeapFree(GetProcessHeap(), 0, block); }

static HGLOBAL Global(uintptr_t block) { return reinterpret_cast<HGLOBAL>(block); }

uintptr_t sys_block_alloc(uint32_t size) {
  return reinterpret_cast<uintptr_t>(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size));
}

void* sys_block_lock(uintptr_t block) { return GlobalLock(Global(block)); }

void plat_block_unlock(uintptr_t block) { GlobalUnlock(Global(block)); }

void sys_block_free(uintptr_t block) { GlobalFree(Global(block)); }

size_t plat_block_size(uintptr_t block) { return GlobalSize(Global(block)); }

unsigned plat_block_lock_count(uintptr_t block) { return GlobalFlags(Global(block)) & GMEM_LOCKCOUNT; }
