/* row_writers.cpp: which set of row writers this processor runs. An x86
   processor is asked once per load of the library, at the first fill, with
   the cpuid instruction itself (the compiler's own check would bring in a
   runtime support library); each later fill reads the answer. Every AArch64
   processor has NEON, so there the answer is known when the library is
   built. */
#include "functions/rows/row_writers.h"

#include <atomic>

#if defined(QUOREL_TEST_HOOKS)
#include <cstdlib>
#include <cstring>
#endif
#if defined(QUOREL_X86_ROWS)
#include <cpuid.h>
#endif

namespace {

/* From least to most. */
const RowWriters* const kSets[] = {
    &kPlainRows,
#if defined(QUOREL_X86_ROWS)
    &kSse2Rows, &kAvx2Rows, &kAvx512Rows,
#endif
#if defined(QUOREL_NEON_ROWS)
    &kNeonRows,
#endif
};

/* The last of kSets this processor can run. */
int OfferedSet() {
#if defined(QUOREL_X86_ROWS)
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(d & bit_SSE2)) return 0;
  // AVX needs the system to save the vector registers' upper halves
  // (XCR0 bits 1 and 2), AVX-512 its mask and upper registers too (5-7).
  if (!(c & bit_OSXSAVE) || !(c & bit_AVX)) return 1;
  unsigned low, high;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  if ((low & 0x06) != 0x06 || !__get_cpuid_count(7, 0, &a, &b, &c, &d) || !(b & bit_AVX2)) return 1;
  const unsigned avx512 = bit_AVX512F | bit_AVX512BW | bit_AVX512VL;
  if ((low & 0xE0) != 0xE0 || (b & avx512) != avx512) return 2;
  return 3;
#elif defined(QUOREL_NEON_ROWS)
  return 1;
#else
  return 0;
#endif
}

#if defined(QUOREL_TEST_HOOKS)
/* The testable build can be told to use less than the processor offers, so
   that the tests reach every set on any machine: QUOREL_TEST_SIMD names the
   most it may use. */
int Allowed(int offered) {
  const char* most = std::getenv("QUOREL_TEST_SIMD");
  if (most == nullptr) return offered;
  for (int set = 0; set < offered; ++set)
    if (std::strcmp(most, kSets[set]->name) == 0) return set;
  return offered;
}
#else
int Allowed(int offered) { return offered; }
#endif

std::atomic<const RowWriters*> g_chosen{nullptr};

const RowWriters& Chosen() {
  const RowWriters* set = g_chosen.load(std::memory_order_relaxed);
  if (set == nullptr) {
    set = kSets[Allowed(OfferedSet())];
    g_chosen.store(set, std::memory_order_relaxed);
  }
  return *set;
}

}  // namespace

const RowWriters& RowWritersFor(size_t bytesPerPixel) { return bytesPerPixel <= 4 ? Chosen() : kPlainRows; }

const char* RowWritersInUse() { return Chosen().name; }

#if defined(QUOREL_TEST_HOOKS)
/* Asked once: on a virtual machine cpuid traps to the hypervisor, which
   costs more than a small fill. */
int RowWriterSets() {
  static std::atomic<int> sets{0};
  int n = sets.load(std::memory_order_relaxed);
  if (n == 0) sets.store(n = OfferedSet() + 1, std::memory_order_relaxed);
  return n;
}

bool UseRowWriters(int set) {
  if (set < -1 || set >= RowWriterSets()) return false;
  g_chosen.store(set < 0 ? nullptr : kSets[set], std::memory_order_relaxed);  // null: chosen again at the next fill
  return true;
}
#endif
