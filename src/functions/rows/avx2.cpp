/* avx2.cpp: the row writers for processors with AVX2, 32 bytes a store and
   eight colours of a ramp a step. Built with -mavx2. */
#include <immintrin.h>

#include "functions/rows/kernels/row_runs.h"
#include "functions/rows/kernels/x86_shuffles.h"

namespace {

struct Avx2 {
  static constexpr const char* kName = "avx2";
  typedef V32 Vector;
  typedef EightColours Lanes;
  typedef EightSigned SignedLanes;
  static constexpr bool kStreams = true;
  static QUOREL_INLINE void PutColours3(unsigned char* out, Lanes colours) { PackEight3(out, colours); }
  static QUOREL_INLINE void Phases(PackedColour colour, V32 (&p)[3]) { ShufflePhases(colour, p); }
};

}  // namespace

constinit const RowWriters kAvx2Rows = RowWritersOf<Avx2>();
