/* sse2.cpp: the row writers for processors with SSE2, 16 bytes a store and
   four colours of a ramp a step. Built with -msse2. */
#include <emmintrin.h>

#include "functions/rows/kernels/set_table.h"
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

  /* Tuning. Each figure is the time without it over the time with it, of
     quorel-bench at this set (QUOREL_TEST_SIMD=sse2) on a Zen 5, rows 64
     high, 2027-01-03. Rows of up to 256 bytes are written whole (64²:
     vertical fills 2.3 against 2.9 times memset, dithered 4.1 against 5.2),
     and unrolled where that paid: one colour 1.04-1.55 (3-byte rows of 18
     to 255 bytes) and 1.03-1.09 (4-byte, 24 to 256); copies 1.02-1.13 up to
     159 bytes (3-byte; 0.96-0.97 from 192) and 1.03-1.08 up to 128 (4-byte,
     1.0 beyond); dithered rows 1.19-1.42 from 63 bytes (3-byte; 0.89-0.91
     up to 48) and 1.09-1.43 up to 172 (4-byte, 1.01 beyond). Copies of one
     row held in registers: 1.04-1.40 (4-byte), 1.07-1.23 (dithered 3-byte);
     held up to 1 KiB, 3-byte rows of 384-1020 bytes took 1.22-1.48 times
     as long as with the C library's copy, which paid 1.10-1.55 for rows of
     384-3072 bytes. */
  static constexpr size_t kWholeBytes = 256;
  static constexpr Unrolled kUnrolled = {.colours3 = {0, 256}, .colours4 = {0, 256}, .copies3 = {0, 160},
                                         .copies4 = {0, 128}, .dithers3 = {48, 256}, .dithers4 = {0, 176}};
  static constexpr size_t kHeldBytes3 = 256, kHeldBytes4 = 256;
  static constexpr size_t kLibraryCopyBytes = 256;
  /* Ramps no longer than the lanes stepped colour by colour: in lanes or
     not, runs of 2-4 measured within 5% (quorel-bench, Zen 5, 2027-01-03). */
  static constexpr size_t kSteppedColours = 4;
};

}  // namespace

constinit const RowWriters row_sets::sse2 = SharedTable<Sse2>();
