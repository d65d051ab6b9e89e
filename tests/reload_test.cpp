// The product loaded and unloaded as a long-lived host does when a user
// reloads it: every cycle loads the library, lets a few threads prepare
// themselves and send requests, and unloads it. After the cycles the process
// must be as it was after a warm-up: as many thread-local keys (TLS and
// fiber-local storage indexes on Windows) still to be had, and no more
// private memory (Windows) or heap in use (Linux). A library that keeps one
// key, context or block per load fails.
//
// QUOREL_RELOAD_CYCLES sets the number of cycles (default 2000), for slow
// runs such as under Valgrind: quorel-tests --gtest_filter='Reload.*'.
#include <cstdlib>
#include <thread>
#include <vector>

#include "long_running_host.h"

namespace {

using qt::KeysLeft;
using qt::kMemorySlack;
using qt::MemoryInUse;

int Cycles() {
  const char* text = std::getenv("QUOREL_RELOAD_CYCLES");
  int cycles = text != nullptr ? std::atoi(text) : 0;
  return cycles > 0 ? cycles : 2000;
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
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] { ok[t] = qt::UseFromThread(*library, uint32_t(cycle * kThreads + t)); });
  }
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
