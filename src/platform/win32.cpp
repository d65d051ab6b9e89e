/* win32.cpp: the platform services on Windows. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/platform.h"
#include "platform/system.h"

/* The key is a fiber-local storage index: unlike a TLS index, it calls back
   when a thread ends, with the library's thread notifications still off.
   (In a thread that runs fibers, each fiber holds a value of its own.) */
static plat_thread_end g_onEnd;  // one key per library

static VOID WINAPI OnFiberEnd(PVOID value) { g_onEnd(value); }

/* The loader's answer to whether the process is ending, which is already
   true when the exiting thread's fiber-local values are released, before
   any exit notification. ntdll exports it without declaring it. It is
   looked up with the key, while the loader's lock is held anyway (a lookup
   in a callback would take that lock under the fiber-local storage's own),
   and so that the library imports only KERNEL32 and the C runtime. */
using ShutdownQuery = BOOLEAN(WINAPI*)();
static ShutdownQuery g_shutdownInProgress;

bool sys_key_create(plat_key* key, plat_thread_end on_end) {
  g_onEnd = on_end;
  g_shutdownInProgress = reinterpret_cast<ShutdownQuery>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlDllShutdownInProgress")));
  DWORD index = FlsAlloc(OnFiberEnd);
  if (index == FLS_OUT_OF_INDEXES) return false;
  *key = index;
  return true;
}

void plat_key_delete(plat_key key) { FlsFree(static_cast<DWORD>(key)); }

void* plat_key_get(plat_key key) { return FlsGetValue(static_cast<DWORD>(key)); }

bool sys_key_set(plat_key key, void* value) { return FlsSetValue(static_cast<DWORD>(key), value) != 0; }

static_assert(sizeof(CRITICAL_SECTION) <= sizeof(plat_lock::storage), "lock storage too small");

static CRITICAL_SECTION* Section(plat_lock* lock) { return reinterpret_cast<CRITICAL_SECTION*>(lock->storage); }

void plat_lock_init(plat_lock* lock) { InitializeCriticalSection(Section(lock)); }
void plat_lock_enter(plat_lock* lock) { EnterCriticalSection(Section(lock)); }
void plat_lock_leave(plat_lock* lock) { LeaveCriticalSection(Section(lock)); }
void plat_lock_destroy(plat_lock* lock) { DeleteCriticalSection(Section(lock)); }

void plat_yield() { SwitchToThread(); }

bool plat_process_ending() { return g_shutdownInProgress != nullptr && g_shutdownInProgress() != 0; }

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
