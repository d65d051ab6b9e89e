/*
 * Maps the guarded memory, fills it with seeded bytes and turns any mismatch into a stderr line
 * and an abort, which libFuzzer reports as a crash.
 */
#include "guarded_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fz {

GuardedRegion MapGuarded(size_t bytes) {
  size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // Rounds up to whole pages: with 4096-byte pages, 5000 becomes 8192.
  size_t usable = (bytes + page - 1) / page * page;
  void* base = mmap(nullptr, usable + 2 * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  Check(base != MAP_FAILED, "cannot map the guarded region");
  auto* begin = static_cast<unsigned char*>(base) + page;
  // Only the middle is opened; the page at either end stays PROT_NONE.
  Check(mprotect(begin, usable, PROT_READ | PROT_WRITE) == 0, "cannot open the guarded region");
  return {begin, begin + usable};
}

void FillPattern(unsigned char* bytes, size_t size, uint64_t seed) {
  // The added constant keeps seed 0 from giving state 0, which the xorshift steps would never
  // leave.
  uint64_t state = seed * 0x9E3779B97F4A7C15u + 0x632BE59BD9B4E019u;
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    std::memcpy(bytes + i, &state, 8);
  }
  for (; i < size; ++i) bytes[i] = static_cast<unsigned char>(state >> (8 * (i % 8)));
}

void Check(bool cond, const char* what) {
  if (cond) return;
  std::fprintf(stderr, "finding: %s\n", what);
  std::abort();
}

void CheckSame(const unsigned char* got, const unsigned char* expected, size_t size, const char* what) {
  if (std::memcmp(got, expected, size) == 0) return;
  // memcmp found a difference, so the scan stops before size.
  size_t at = 0;
  while (got[at] == expected[at]) ++at;
  std::fprintf(stderr, "finding: %s: byte %zu of %zu is %u, expected %u\n", what, at, size, got[at], expected[at]);
  std::abort();
}

}  // namespace fz
