/* sse2.cpp: the row writers for processors with SSE2, 16 bytes a store and
   four colours of a ramp a step. Built with -msse2. */
#include <emmintrin.h>

#include "functions/rows/kernels/row_runs.h"

namespace {

struct Sse2 {
  static constexpr const char* kName = "sse2";
  typedef V16 Vector;
  typedef uint32_t Lanes __attribute__((vector_size(16)));
  typedef int32_t SignedLanes __attribute__((vector_size(16)));
  static constexpr bool kStreams = true;
  static constexpr bool kCopiesByLibrary = true;

  /* Four colours, one in each 4-byte lane, packed into 12 bytes: within each
     8-byte half the second colour moves down next to the first, then the
     upper half's six bytes move down next to the lower half's. */
  static QUOREL_INLINE void PutColours3(unsigned char* out, Lanes colours) {
    const __m128i v = reinterpret_cast<__m128i>(colours);
    const __m128i first = _mm_set1_epi64x(0x0000000000FFFFFF);
    const __m128i second = _mm_set1_epi64x(0x0000FFFFFF000000);
    const __m128i halves = _mm_or_si128(_mm_and_si128(v, first), _mm_and_si128(_mm_srli_epi64(v, 8), second));
    const __m128i low = _mm_set_epi32(0, 0, 0x0000FFFF, -1);
    const __m128i moved = _mm_andnot_si128(low, _mm_bsrli_si128(halves, 2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(_mm_and_si128(halves, low), moved));
  }
};

}  // namespace

constinit const RowWriters kSse2Rows = RowWritersOf<Sse2>();
