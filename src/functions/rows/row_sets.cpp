/* row_sets.cpp: which set of row writers this processor runs, by the
   features each set needs (sets.def). An x86 processor is asked once per
   load of the library, at the first fill, with the cpuid instruction itself
   (the compiler's own check would bring in a runtime support library); each
   later fill reads the answer. Every AArch64 processor has NEON, so there
   the answer is known when the library is built. */
#include "functions/rows/row_sets.h"

#include <atomic>

#if defined(QUOREL_TEST_HOOKS)
#include <cstdlib>
#include <cstring>
#endif
#if defined(QUOREL_ROWS_X86)
#include <cpuid.h>
#endif

namespace {

/* What a processor may offer a set. */
enum RowFeature : unsigned {
  kSse2 = 1u << 0,
  kAvx2 = 1u << 1,   /* with the system saving the upper halves of the vector registers */
  kAvx512 = 1u << 2, /* F, BW and VL, with the system saving the mask and upper registers */
  kNeon = 1u << 3,
};

struct RowSet {
  const RowWriters* writers;
  unsigned needs;
};

constexpr RowSet kSets[] = {
#define QUOREL_ROW_SET(name, target, needs, flags) QUOREL_ROWS_ON_##target({&row_sets::name, needs}, )
#include "functions/rows/sets.def"
#undef QUOREL_ROW_SET
};
constexpr int kSetCount = int(sizeof kSets / sizeof kSets[0]);

/* The count of sets a processor runs is then where the first it cannot
   run stands, and each set a place in one order. */
constexpr bool EachNeedsWhatTheOneBeforeNeeds() {
  for (int set = 1; set < kSetCount; ++set)
    if ((kSets[set].needs & kSets[set - 1].needs) != kSets[set - 1].needs) return false;
  return true;
}
static_assert(EachNeedsWhatTheOneBeforeNeeds(), "sets.def: each set needs what the one before it does");

unsigned ProcessorFeatures() {
  unsigned features = 0;
#if defined(QUOREL_ROWS_X86)
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return 0;
  if (d & bit_SSE2) features |= kSse2;
  // AVX needs the system to save the vector registers' upper halves
  // (XCR0 bits 1 and 2), AVX-512 its mask and upper registers too (5-7).
  if (!(c & bit_OSXSAVE) || !(c & bit_AVX)) return features;
  unsigned low, high;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  if ((low & 0x06) != 0x06 || !__get_cpuid_count(7, 0, &a, &b, &c, &d)) return features;
  if (b & bit_AVX2) features |= kAvx2;
  const unsigned avx512 = bit_AVX512F | bit_AVX512BW | bit_AVX512VL;
  if ((low & 0xE0) == 0xE0 && (b & avx512) == avx512) features |= kAvx512;
#elif defined(QUOREL_ROWS_ARM64)
  features |= kNeon;
#endif
  return features;
}

/* How many of kSets, from the first, this processor runs. */
int OfferedSets() {
  const unsigned features = ProcessorFeatures();
  int sets = 0;
  while (sets < kSetCount && (kSets[sets].needs & features) == kSets[sets].needs) ++sets;
  return sets;
}

#if defined(QUOREL_TEST_HOOKS)
/* The testable build can be told to use less than the processor offers, so
   that the tests reach every set on any machine: QUOREL_TEST_SIMD names the
   most it may use. */
int Allowed(int offered) {
  const char* most = std::getenv("QUOREL_TEST_SIMD");
  if (most == nullptr) return offered;
  for (int set = 0; set < offered; ++set)
    if (std::strcmp(most, kSets[set].writers->name) == 0) return set;
  return offered;
}
#else
int Allowed(int offered) { return offered; }
#endif

std::atomic<const RowWriters*> g_chosen{nullptr};

const RowWriters& Chosen() {
  const RowWriters* set = g_chosen.load(std::memory_order_relaxed);
  if (set == nullptr) {
    set = kSets[Allowed(OfferedSets() - 1)].writers;
    g_chosen.store(set, std::memory_order_relaxed);
  }
  return *set;
}

}  // namespace

const RowWriters& RowWritersFor(size_t bytesPerPixel) { return bytesPerPixel <= 4 ? Chosen() : row_sets::plain; }

const char* RowWritersInUse() { return Chosen().name; }

#if defined(QUOREL_TEST_HOOKS)
/* Asked once: on a virtual machine cpuid traps to the hypervisor, which
   costs more than a small fill. */
int RowWriterSets() {
  static std::atomic<int> sets{0};
  int n = sets.load(std::memory_order_relaxed);
  if (n == 0) sets.store(n = OfferedSets(), std::memory_order_relaxed);
  return n;
}

bool UseRowWriters(int set) {
  if (set < -1 || set >= RowWriterSets()) return false;
  g_chosen.store(set < 0 ? nullptr : kSets[set].writers, std::memory_order_relaxed);  // null: chosen again at the next fill
  return true;
}
#endif
