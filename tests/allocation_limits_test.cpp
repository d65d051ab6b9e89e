// The edges of handle allocation: the largest size a block can have beside
// its tag, and a block the system itself refuses.
#include "support.h"

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#endif

namespace {

class HandleLimits : public qt::LibraryTest {};

// A block holds the size asked for and its 2-byte tag, in 32 bits: a size
// that leaves room for the tag goes to the block allocator, a larger one is
// refused before it. The allocator's failure switch stands in for the
// system, so nothing that large is really asked for.
TEST_F(HandleLimits, OnlySizesThatLeaveRoomForTheTagReachTheAllocator) {
  struct Case {
    uint32_t size;
    bool reachesTheAllocator;
  };
  for (Case c : {Case{0xFFFFFFFDu, true}, Case{0xFFFFFFFEu, false}, Case{0xFFFFFFFFu, false}}) {
    hooks->fail_at(PLAT_BLOCK_ALLOC, 1);
    const long failuresBefore = hooks->failures(PLAT_BLOCK_ALLOC);
    EXPECT_EQ(host.allocHandle(c.size), 0u) << std::hex << c.size;
    EXPECT_EQ(hooks->failures(PLAT_BLOCK_ALLOC) - failuresBefore, c.reachesTheAllocator ? 1 : 0)
        << "size 0x" << std::hex << c.size << (c.reachesTheAllocator ? " never reached" : " reached")
        << " the block allocator";
  }
  hooks->fail_at(PLAT_BLOCK_ALLOC, 0);
  EXPECT_EQ(host.allocHandle(4), 1u) << "the refusals took no entry";
  EXPECT_EQ(hooks->live(PLAT_BLOCK_ALLOC), 1);
}

class Allocation : public qt::LibraryTest {};

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
constexpr uint32_t kLargeBlock = 1u << 30;
constexpr uint64_t kHeadroom = 64u << 20;  // for the small allocations that follow

// How the child below ended.
enum ChildEnd { kServed, kCapRefused, kCapNotEnforced, kAnswered, kCounted, kEntryTaken };

const char* Describe(int end) {
  switch (end) {
    case kCapRefused: return "the address-space cap could not be set";
    case kAnswered: return "a refused block was answered with a number";
    case kCounted: return "a refused block changed the counts of live or failed blocks";
    case kEntryTaken: return "a refused block took the table's entry";
    default: return "unknown";
  }
}

// Caps the address space a little above what the process holds, then asks
// for a block far larger than the headroom.
ChildEnd AskForABlockUnderACap(quorel::Host& host, const QuorelTestHooks* hooks) {
  uint64_t pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  rlimit cap{};
  getrlimit(RLIMIT_AS, &cap);
  cap.rlim_cur = static_cast<rlim_t>(pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) + kHeadroom);
  if (pages == 0 || cap.rlim_cur > cap.rlim_max || setrlimit(RLIMIT_AS, &cap) != 0) return kCapRefused;
  void* volatile probe = std::calloc(1, kLargeBlock);
  if (probe != nullptr) {
    std::free(probe);
    return kCapNotEnforced;
  }
  const long live = hooks->live(PLAT_BLOCK_ALLOC), failures = hooks->failures(PLAT_BLOCK_ALLOC);
  if (host.allocHandle(kLargeBlock) != 0) return kAnswered;
  if (hooks->live(PLAT_BLOCK_ALLOC) != live || hooks->failures(PLAT_BLOCK_ALLOC) != failures) return kCounted;
  if (host.allocHandle(4) != 1) return kEntryTaken;
  return kServed;
}
#endif

// The failure switch sits in front of the system's allocator, so only a real
// refusal shows what the library does with one: it answers 0 and keeps
// nothing. A child process takes the cap, so the test's own process keeps
// its address space.
TEST_F(Allocation, ABlockTheSystemRefusesIsAnsweredWithZero) {
#if !defined(__linux__)
  GTEST_SKIP() << "capping the address space (RLIMIT_AS) is tried on Linux only";
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than a cap would leave";
#else
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) _exit(AskForABlockUnderACap(host, hooks));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  if (WIFSIGNALED(status)) FAIL() << "the child was killed by signal " << WTERMSIG(status) << " at a refused block";
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kCapNotEnforced) {
    GTEST_SKIP() << "the address-space cap is not enforced here (under an emulator, say): a "
                 << (kLargeBlock >> 20) << " MiB probe was allocated beneath it";
  }
  EXPECT_EQ(WEXITSTATUS(status), kServed) << Describe(WEXITSTATUS(status));
#endif
}

}  // namespace
