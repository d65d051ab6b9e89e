// long_running_host.h: what the tests of a host that runs for months share:
// the process's memory in use and thread-local keys left, and one host
// thread's usual work with the product.
#pragma once

#include <cstring>
#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <malloc.h>
#include <pthread.h>
#endif

#include "support.h"

namespace qt {

#ifdef _WIN32
// How many more thread-local keys (TLS and fiber-local storage indexes)
// this process could take now.
inline long KeysLeft() {
  std::vector<DWORD> tls, fls;
  for (DWORD index; (index = TlsAlloc()) != TLS_OUT_OF_INDEXES;) tls.push_back(index);
  for (DWORD index; (index = FlsAlloc(nullptr)) != FLS_OUT_OF_INDEXES;) fls.push_back(index);
  for (DWORD index : tls) TlsFree(index);
  for (DWORD index : fls) FlsFree(index);
  return static_cast<long>(tls.size() + fls.size());
}

// Committed private memory of the process, region by region: the heap,
// thread stacks and anything else not backed by an image or a file.
inline long long MemoryInUse() {
  long long total = 0;
  MEMORY_BASIC_INFORMATION region;
  for (auto* at = static_cast<char*>(nullptr); VirtualQuery(at, &region, sizeof region) == sizeof region;
       at = static_cast<char*>(region.BaseAddress) + region.RegionSize) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
    if (static_cast<char*>(region.BaseAddress) + region.RegionSize < at) break;  // wrapped
  }
  return total;
}
// Heaps and stacks grow in pages and thread stacks are released lazily.
constexpr long long kMemorySlack = 256 * 1024;
#else
// How many more thread-local keys this process could create now.
inline long KeysLeft() {
  std::vector<pthread_key_t> taken;
  for (pthread_key_t key; pthread_key_create(&key, nullptr) == 0;) taken.push_back(key);
  for (pthread_key_t key : taken) pthread_key_delete(key);
  return static_cast<long>(taken.size());
}

// Bytes of the C heap in use (0 under a sanitizer, whose heap is its own).
inline long long MemoryInUse() { return static_cast<long long>(mallinfo2().uordblks); }
constexpr long long kMemorySlack = 64 * 1024;
#endif

// What one host thread does with the library: prepare itself, fill a pixel
// through a handle, keep and read a value. True if every answer was right.
inline bool UseFromThread(const quorel::Library& library, uint32_t seed) {
  quorel::Tables tables(4, 4);
  quorel::Host host(library);
  if (host.initThread(tables).version != QUOREL_INTERFACE_VERSION) return false;
  unsigned char pixel[3] = {};
  GradientRequest request = OnePixelRequest(pixel, static_cast<int32_t>(seed & 0xff));
  uint32_t number = host.allocHandle(sizeof request);
  void* data = host.handleToPointer(number);
  if (data == nullptr) return false;
  std::memcpy(data, &request, sizeof request);
  ArgumentBlock arguments{};
  quorel_set_argument_handle(&arguments, number);
  host.callFunction(host.functions().at(0).routine, arguments);
  host.freeHandle(number);
  uint32_t slot = host.allocSlot(seed | 1u);
  bool slotKept = slot != 0 && host.getSlot(slot) == (seed | 1u);
  host.freeSlot(slot);
  return pixel[2] == (seed & 0xff) && slotKept;
}

}  // namespace qt
