// The product loaded and unloaded as a long-lived host does when a user
// reloads it: every cycle loads the library, lets a few threads prepare
// themselves and send requests, and unloads it. After the cycles the process
// must be as it was after a warm-up: as many thread-local keys (TLS indexes)
// still to be had, and no more private memory (Windows) or heap in use
// (Linux). A library that keeps one key, context or block per load fails.
//
// QUOREL_RELOAD_CYCLES sets the number of cycles (default 2000), for slow
// runs such as under Valgrind: quorel-tests --gtest_filter='Reload.*'.
#include <cstdlib>
#include <thread>
#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <malloc.h>
#include <pthread.h>
#endif

#include "support.h"

namespace {

int Cycles() {
  const char* text = std::getenv("QUOREL_RELOAD_CYCLES");
  int cycles = text != nullptr ? std::atoi(text) : 0;
  return cycles > 0 ? cycles : 2000;
}

#ifdef _WIN32
// How many more TLS indexes this process could take now.
long KeysLeft() {
  std::vector<DWORD> taken;
  for (DWORD index; (index = TlsAlloc()) != TLS_OUT_OF_INDEXES;) taken.push_back(index);
  for (DWORD index : taken) TlsFree(index);
  return static_cast<long>(taken.size());
}

// Committed private memory of the process, region by region: the heap,
// thread stacks and anything else not backed by an image or a file.
long long MemoryInUse() {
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
long KeysLeft() {
  std::vector<pthread_key_t> taken;
  for (pthread_key_t key; pthread_key_create(&key, nullptr) == 0;) taken.push_back(key);
  for (pthread_key_t key : taken) pthread_key_delete(key);
  return static_cast<long>(taken.size());
}

// Bytes of the C heap in use.
long long MemoryInUse() { return static_cast<long long>(mallinfo2().uordblks); }
constexpr long long kMemorySlack = 64 * 1024;
#endif

// What one host thread does with a freshly loaded library: prepare itself,
// fill a pixel through a handle, keep and read a value.
void UseFromThread(const quorel::Library& library, int seed, bool* ok) {
  quorel::Tables tables(4, 4);
  quorel::Host host(library);
  if (host.initThread(tables).version != QUOREL_INTERFACE_VERSION) return;
  unsigned char pixel[3] = {};
  GradientRequest request{};
  request.pixels = reinterpret_cast<uintptr_t>(pixel);
  request.bytesPerPixel = 3;
  request.bitmapWidth = request.bitmapHeight = 1;
  request.direction = QUOREL_TOP_TO_BOTTOM;
  request.top = request.bottom = request.left = request.right = 1;
  request.startRed = static_cast<uint32_t>(seed & 0xff);
  uint32_t number = host.allocHandle(sizeof request);
  void* data = host.handleToPointer(number);
  if (data == nullptr) return;
  std::memcpy(data, &request, sizeof request);
  ArgumentBlock arguments{};
  quorel_set_argument_handle(&arguments, number);
  host.callFunction(host.functions().at(0).routine, arguments);
  host.freeHandle(number);
  uint32_t slot = host.allocSlot(static_cast<uint32_t>(seed) | 1u);
  bool slotKept = slot != 0 && host.getSlot(slot) == (static_cast<uint32_t>(seed) | 1u);
  host.freeSlot(slot);
  *ok = pixel[2] == (seed & 0xff) && slotKept;
}

// One load, kThreads threads using it, one unload; false if anything failed.
bool Cycle(int cycle, std::string& error) {
  constexpr int kThreads = 3;
  auto library = quorel::Library::load(quorel::defaultLibraryPath());
  if (!library) {
    error = library.error();
    return false;
  }
  bool ok[kThreads] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(UseFromThread, std::cref(*library), cycle * kThreads + t, &ok[t]);
  for (auto& thread : threads) thread.join();
  library->unload();
  for (bool each : ok) {
    if (!each) error = "a thread's requests failed";
  }
  return error.empty();
}

TEST(Reload, LoadUnloadCyclesWithThreadsLeaveNothingBehind) {
  const int cycles = Cycles();
  const int warmUp = cycles / 10 > 100 ? 100 : cycles / 10 + 1;
  std::string error;
  for (int cycle = 0; cycle < warmUp; ++cycle) ASSERT_TRUE(Cycle(cycle, error)) << "cycle " << cycle << ": " << error;
  const long keysBefore = KeysLeft();
  const long long memoryBefore = MemoryInUse();
  for (int cycle = warmUp; cycle < cycles; ++cycle) ASSERT_TRUE(Cycle(cycle, error)) << "cycle " << cycle << ": " << error;
  EXPECT_EQ(KeysLeft(), keysBefore) << "thread-local keys kept by " << cycles << " loads";
  const long long growth = MemoryInUse() - memoryBefore;
  EXPECT_LE(growth, kMemorySlack) << "memory grew by " << growth << " bytes over " << cycles - warmUp << " cycles";
  std::printf("%d cycles; keys left %ld; memory %lld -> %lld bytes\n", cycles, keysBefore, memoryBefore,
              memoryBefore + growth);
}

}  // namespace
