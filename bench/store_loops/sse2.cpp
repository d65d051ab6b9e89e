// sse2.cpp: the SSE2 set's loops, 16 bytes at a time.
#include <emmintrin.h>

#include "store_loops/store_walk.h"

namespace {

struct Sse2 {
  typedef __m128i Vector;
  static constexpr size_t kBytes = 16;
  static Vector Splat(unsigned char value) { return _mm_set1_epi8(char(value)); }
  // Faults unless p is 16-byte aligned, so CopyLoop needs a source at the target's offset from a
  // 64-byte boundary.
  static Vector Load(const unsigned char* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
  static void Store(unsigned char* p, Vector v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
};

bool Runs() { return __builtin_cpu_supports("sse2"); }

}  // namespace

// Without extern, a namespace-scope const has internal linkage and store_loops.cpp could not link
// to it.
extern const StoreLoops sse2_loops = LoopsOf<Sse2>("sse2", Runs);
