// avx2.cpp: the AVX2 set's loops, 32 bytes at a time.
#include <immintrin.h>

#include "store_loops/store_walk.h"

namespace {

struct Avx2 {
  typedef __m256i Vector;
  static constexpr size_t kBytes = 32;
  static Vector Splat(unsigned char value) { return _mm256_set1_epi8(char(value)); }
  static Vector Load(const unsigned char* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }
  static void Store(unsigned char* p, Vector v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }
};

// The processor's and the system's (which must save the registers' upper
// halves), as libgcc asks them.
bool Runs() { return __builtin_cpu_supports("avx2"); }

}  // namespace

extern const StoreLoops avx2_loops = LoopsOf<Avx2>("avx2", Runs);
