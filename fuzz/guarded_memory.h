// guarded_memory.h: read-write memory with an inaccessible guard page flush
// before and after it, mapped once and reused by every fuzz input (mapping
// afresh for each input would cost more than the request under test).
#pragma once

#include <cstddef>
#include <cstdint>

namespace fz {

struct GuardedRegion {
  unsigned char* begin;  // first usable byte, just after the leading guard page
  unsigned char* end;    // one past the last usable byte, just before the trailing guard page
  size_t size() const { return static_cast<size_t>(end - begin); }
};

// Maps at least `bytes` usable bytes (a whole number of pages) between two
// guard pages; aborts when the system refuses.
GuardedRegion MapGuarded(size_t bytes);

// Fills bytes with a pattern that depends on seed, so that a byte copied from
// elsewhere or zeroed shows (it repeats only every 1 MiB + 7 bytes).
void FillPattern(unsigned char* bytes, size_t size, uint64_t seed);

// Aborts with a message when cond is false: a finding.
void Check(bool cond, const char* what);
void CheckSame(const unsigned char* got, const unsigned char* expected, size_t size, const char* what);

}  // namespace fz
