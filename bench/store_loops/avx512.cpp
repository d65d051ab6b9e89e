// avx512.cpp: the AVX-512 set's loops, 64 bytes (a cache line) at a time.
#include <immintrin.h>

#include "store_loops/store_walk.h"

namespace {

struct Avx512 {
  typedef __m512i Vector;
  static constexpr size_t kBytes = 64;
  static Vector Splat(unsigned char value) { return _mm512_set1_epi8(char(value)); }
  static Vector Load(const unsigned char* p) { return _mm512_load_si512(p); }
  static void Store(unsigned char* p, Vector v) { _mm512_store_si512(p, v); }
};

// What the library's set needs: F, BW and VL, with the system saving the
// mask and upper registers (libgcc asks both).
bool Runs() {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl");
}

}  // namespace

extern const StoreLoops avx512_loops = LoopsOf<Avx512>("avx512", Runs);
