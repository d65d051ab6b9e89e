#include "guarded_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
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

// The pattern: a block of xorshift output, made once and repeated, taken
// from an offset that the seed gives. Copying it costs a fraction of making
// it afresh for every byte of a large bitmap. Its odd length keeps its
// repeats off every power of two, so that a byte copied from a row or a
// line away still shows.
constexpr size_t kPatternBytes = (size_t{1} << 20) + 7;

static const unsigned char* PatternBlock() {
  static unsigned char* block = [] {
    auto* bytes = static_cast<unsigned char*>(std::malloc(kPatternBytes));
    Check(bytes != nullptr, "no memory for the pattern");
    uint64_t state = 0x632BE59BD9B4E019u;
    for (size_t i = 0; i < kPatternBytes; ++i) {
      if (i % 8 == 0) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
      }
      bytes[i] = static_cast<unsigned char>(state >> (8 * (i % 8)));
    }
    return bytes;
  }();
  return block;
}

void FillPattern(unsigned char* bytes, size_t size, uint64_t seed) {
  const unsigned char* block = PatternBlock();
  size_t from = static_cast<size_t>(seed * 0x9E3779B97F4A7C15u % kPatternBytes);
  while (size > 0) {
    size_t run = std::min(size, kPatternBytes - from);
    std::memcpy(bytes, block + from, run);
    bytes += run, size -= run, from = 0;
  }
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
