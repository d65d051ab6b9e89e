/* sse2.cpp: the row writers for processors with SSE2, 16 bytes a store and
   four colours of a ramp a step. Built with -msse2. */
#include <emmintrin.h>

#include "functions/rows/kernels/set_table.h"
#include "functions/rows/kernels/sse2_tuning.h"
#include "functions/rows/row_sets.h"

namespace {

struct Sse2 {
  static constexpr const char* kName = "sse2";
  typedef V16 Vector;
  typedef uint32_t Lanes __attribute__((vector_size(16)));
  typedef int32_t SignedLanes __attribute__((vector_size(16)));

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

  /* A 64-bit build takes the shared way, which measured faster there. It
     builds 8-byte words, which a 32-bit build has no registers for: it puts
     them together in memory and stalls on every row (the product's vertical
     64² fills took 3.8 times as long). There a colour's 3 bytes are doubled
     to 6, 12 and 16 in a vector register, then shifted down by 1 and 2 with
     the bytes shifted out brought back in at the top. */
  static QUOREL_INLINE void Phases(PackedColour colour, V16 (&p)[3]) {
    if constexpr (sizeof(void*) == 8) {
      RunPhases(colour, p);
    } else {
      __m128i v = _mm_cvtsi32_si128(static_cast<int>(colour));
      v = _mm_or_si128(v, _mm_bslli_si128(v, 3));
      v = _mm_or_si128(v, _mm_bslli_si128(v, 6));
      v = _mm_or_si128(v, _mm_bslli_si128(v, 12));
      p[0] = reinterpret_cast<V16>(v);
      p[1] = reinterpret_cast<V16>(_mm_or_si128(_mm_bsrli_si128(v, 1), _mm_bslli_si128(v, 14)));
      p[2] = reinterpret_cast<V16>(_mm_or_si128(_mm_bsrli_si128(v, 2), _mm_bslli_si128(v, 13)));
    }
  }

  static QUOREL_INLINE V16 Dither(V16 base, V16 cut, V16 thresholds) { return DitherBytes(base, cut, thresholds); }

  static constexpr bool kStreams = true;
  static QUOREL_INLINE void Stream(unsigned char* p, V16 v) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(p), reinterpret_cast<__m128i>(v));
  }
  static QUOREL_INLINE void Fence() { _mm_sfence(); }

  /* Tuning: its own (sse2_tuning.h). */
  static constexpr size_t kWholeBytes = Sse2Tuning::kWholeBytes;
  static constexpr Unrolled kUnrolled = Sse2Tuning::kUnrolled;
  static constexpr size_t kHeldBytes3 = Sse2Tuning::kHeldBytes3, kHeldBytes4 = Sse2Tuning::kHeldBytes4;
  static constexpr size_t kLibraryCopyBytes = Sse2Tuning::kLibraryCopyBytes;
  static constexpr size_t kSteppedColours = Sse2Tuning::kSteppedColours;
};

}  // namespace

constinit const RowWriters row_sets::sse2 = SharedTable<Sse2>();
