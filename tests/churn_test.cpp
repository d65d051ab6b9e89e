// A host that starts a thread per job and runs for months: one load of the
// product, then many short-lived threads, a few at a time, each preparing
// itself with tables of its own, sending a few requests and ending. After
// them the process must use no more memory than before (heap in use on
// Linux, committed private memory on Windows), within a small bound: a
// library that keeps anything per thread that ever called it fails.
//
// QUOREL_CHURN_THREADS sets the number of threads, for slow runs such as
// under Valgrind or ThreadSanitizer: quorel-tests --gtest_filter='Churn.*'.
#include <algorithm>
#include <cstdlib>
#include <thread>
#include <vector>

#include "long_running_host.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A sanitizer keeps a heap of its own, which it counts itself.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#define QUOREL_SANITIZER_HEAP 1
#endif

namespace {

long long MemoryInUse() {
#ifdef QUOREL_SANITIZER_HEAP
  return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
  return qt::MemoryInUse();
#endif
}

int Threads() {
  const char* text = std::getenv("QUOREL_CHURN_THREADS");
  int threads = text != nullptr ? std::atoi(text) : 0;
  if (threads > 0) return threads;
#if defined(_WIN32)
  return 2000;  // Wine starts a thread in about 10 ms on a busy 2-core machine
#elif defined(__i386__)
  return 20000;  // under qemu-i386 where the machine runs no 32-bit programs
#elif defined(QUOREL_SANITIZER_HEAP)
  return 5000;  // a thread costs ten times as much under AddressSanitizer, more under ThreadSanitizer
#else
  return 100000;
#endif
}

// Small enough that a context kept per thread (48 bytes or more) shows
// after 2,000 threads; the heap and the stacks of the few threads that run at
// once are at their size after the warm-up.
constexpr long long kSlack = 64 * 1024;

// Runs count jobs, kBatch threads at a time; false if any job failed.
bool RunJobs(const quorel::Library& library, int first, int count) {
  constexpr int kBatch = 4;
  for (int done = 0; done < count; done += kBatch) {
    bool ok[kBatch] = {};
    std::vector<std::thread> batch;
    int size = std::min(kBatch, count - done);
    for (int i = 0; i < size; ++i) {
      batch.emplace_back([&, i] { ok[i] = qt::UseFromThread(library, uint32_t(first + done + i)); });
    }
    for (auto& thread : batch) thread.join();
    for (int i = 0; i < size; ++i) {
      if (!ok[i]) return false;
    }
  }
  return true;
}

TEST(Churn, ShortLivedThreadsLeaveNoMemoryBehind) {
  const int threads = Threads();
  const int warmUp = threads / 10 > 1000 ? 1000 : threads / 10 + 1;
  auto library = quorel::Library::load(quorel::defaultLibraryPath());
  ASSERT_TRUE(library) << library.error();
  ASSERT_TRUE(RunJobs(*library, 0, warmUp));
  const long long before = MemoryInUse();
  ASSERT_TRUE(RunJobs(*library, warmUp, threads)) << "a thread's requests failed";
  const long long growth = MemoryInUse() - before;
  EXPECT_LE(growth, kSlack) << "memory grew by " << growth << " bytes over " << threads << " threads";
  std::printf("%d threads; memory %lld -> %lld bytes\n", threads, before, before + growth);
}

}  // namespace
