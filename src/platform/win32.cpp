/* win32.cpp: the platform services on Windows.

   Load: the C runtime constructs g_loadTime (the lock) before it calls
   DllMain with the process-attach notification; the object's destruction,
   the teardown, is on the runtime's exit list and runs after the
   process-detach notification, at FreeLibrary and at process exit alike.
   When attach fails the runtime sends a detach at once, which finds the
   library not attached and does nothing, then runs the teardown, and the
   loader refuses the load. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>


#include "host_link/thread_context.h"
#include "platform/faults.h"
#include "platform/platform.h"

namespace {

struct LoadTime {
  LoadTime() { LibraryConstruct(); }
  ~LoadTime() { LibraryTeardown(); }
};
LoadTime g_loadTime;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      DisableThreadLibraryCalls(module);
      return LibraryAttach() ? TRUE : FALSE;
    case DLL_PROCESS_DETACH:
      LibraryDetach();
      return TRUE;
    default:
      return TRUE;
  }
}

bool plat_key_create(plat_key* key) {
  if (fault_hit(PLAT_KEY_CREATE)) return false;
  DWORD index = TlsAlloc();
  if (index == TLS_OUT_OF_INDEXES) return false;
  *key = index;
  return true;
}

void plat_key_delete(plat_key key) { TlsFree(static_cast<DWORD>(key)); }

void* plat_key_get(plat_key key) { return TlsGetValue(static_cast<DWORD>(key)); }

bool plat_key_set(plat_key key, void* value) {
  if (fault_hit(PLAT_KEY_SET)) return false;
  return TlsSetValue(static_cast<DWORD>(key), value) != 0;
}

static_assert(sizeof(CRITICAL_SECTION) <= sizeof(plat_lock::storage), "lock storage too small");

static CRITICAL_SECTION* Section(plat_lock* lock) { return reinterpret_cast<CRITICAL_SECTION*>(lock->storage); }

void plat_lock_init(plat_lock* lock) { InitializeCriticalSection(Section(lock)); }
void plat_lock_enter(plat_lock* lock) { EnterCriticalSection(Section(lock)); }
void plat_lock_leave(plat_lock* lock) { LeaveCriticalSection(Section(lock)); }
void plat_lock_destroy(plat_lock* lock) { DeleteCriticalSection(Section(lock)); }

void* plat_heap_alloc(size_t size) {
  if (fault_hit(PLAT_HEAP_ALLOC)) return nullptr;
  void* block = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size);
  if (block != nullptr) fault_count(PLAT_HEAP_ALLOC, 1);
  return block;
}

void plat_heap_free(void* block) {
  if (block == nullptr) return;
  fault_count(PLAT_HEAP_ALLOC, -1);
  HeapFree(GetProcessHeap(), 0, block);
}

static HGLOBAL Global(uintptr_t block) { return reinterpret_cast<HGLOBAL>(block); }

uintptr_t plat_block_alloc(uint32_t size) {
  if (fault_hit(PLAT_BLOCK_ALLOC)) return 0;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  if (block != nullptr) fault_count(PLAT_BLOCK_ALLOC, 1);
  return reinterpret_cast<uintptr_t>(block);
}

void* plat_block_lock(uintptr_t block) {
  if (fault_hit(PLAT_BLOCK_LOCK)) return nullptr;
  return GlobalLock(Global(block));
}

void plat_block_unlock(uintptr_t block) { GlobalUnlock(Global(block)); }

void plat_block_free(uintptr_t block) {
  fault_count(PLAT_BLOCK_ALLOC, -1);
  GlobalFree(Global(block));
}

size_t plat_block_size(uintptr_t block) { return GlobalSize(Global(block)); }

unsigned plat_block_locks(uintptr_t block) { return GlobalFlags(Global(block)) & GMEM_LOCKCOUNT; }
