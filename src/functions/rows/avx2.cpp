/* avx2.cpp: the row writers for processors with AVX2, 32 bytes a store and
   eight colours of a ramp a step. Built with -mavx2. */
#include <immintrin.h>

#include "functions/rows/kernels/set_table.h"
#include "functions/rows/kernels/x86_shuffles.h"
#include "functions/rows/row_sets.h"

namespace {

struct Avx2 {
  static constexpr const char* kName = "avx2";
  typedef V32 Vector;
  typedef EightColours Lanes;
  typedef EightSigned SignedLanes;
  static QUOREL_INLINE void PutColours3(unsigned char* out, Lanes colours) { PackEight3(out, colours); }
  static QUOREL_INLINE void Phases(PackedColour colour, V32 (&p)[3]) { ShufflePhases(colour, p); }
  static QUOREL_INLINE V32 Dither(V32 base, V32 cut, V32 thresholds) { return DitherBytes(base, cut, thresholds); }

  static constexpr bool kStreams = true;
  static QUOREL_INLINE void Stream(unsigned char* p, V32 v) {
    _mm256_stream_si256(reinterpret_cast<__m256i*>(p), reinterpret_cast<__m256i>(v));
  }
  static QUOREL_INLINE void Fence() { _mm_sfence(); }

  /* Tuning, measured as SSE2's (sse2.cpp), at this set. Rows of up to
     256 bytes written whole, and unrolled where that paid: one colour
     1.15-4.16 (3-byte) and 1.07-1.18 up to 172 bytes (4-byte, 1.01-1.03
     beyond); copies of 3-byte rows 1.02-1.16; dithered rows 2.3-3.1
     (3-byte) and 1.05-1.22 (4-byte). 4-byte copies unrolled: 0.96-1.04,
     not taken. Copies of one row held in registers: 1.16-1.52 (4-byte),
     1.07-1.22 (dithered 3-byte); held up to 1 KiB they would take 0.70-0.82
     of the time for rows of 300-1020 bytes, but 24 more widths unrolled
     twice. With the C library's copy rows took 0.88-1.33 times as long,
     mostly more: not taken. */
  static constexpr size_t kWholeBytes = 256;
  static constexpr Unrolled kUnrolled = {.colours3 = {0, 256}, .colours4 = {0, 192}, .copies3 = {0, 256},
                                         .copies4 = {0, 0}, .dithers3 = {0, 256}, .dithers4 = {0, 256}};
  static constexpr size_t kHeldBytes3 = 256, kHeldBytes4 = 256;
  static constexpr size_t kLibraryCopyBytes = 0;
  /* Ramps of up to 8 colours stepped colour by colour: in lanes, runs of
     2-5 took 1.12-1.2 times as long (quorel-bench, 2x1 to 5x5, Zen 5,
     2027-01-03). */
  static constexpr size_t kSteppedColours = 8;
};

}  // namespace

constinit const RowWriters row_sets::avx2 = SharedTable<Avx2>();
