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

  /* Tuning. */
  static constexpr size_t kWholeBytes = 256;
  static constexpr Unrolled kUnrolled = {.colours3 = {0, 256}, .colours4 = {0, 192}, .copies3 = {0, 256},
                                         .copies4 = {0, 0}, .dithers3 = {0, 256}, .dithers4 = {0, 256}};
  static constexpr size_t kHeldBytes3 = 256, kHeldBytes4 = 256;
  static constexpr size_t kLibraryCopyBytes = 0;
};

}  // namespace

constinit const RowWriters row_sets::avx2 = SharedTable<Avx2>();
