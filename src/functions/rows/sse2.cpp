/* sse2.cpp: the row writers for processors with SSE2, 16 bytes a
   store and four colours of a ramp a step. Built with -msse2. */
#include <emmintrin.h>

#include "functions/rows/kernels/colour_lanes.h"
#include "functions/rows/kernels/vector_rows.h"

namespace {

typedef uint32_t U32x4 __attribute__((vector_size(16)));
typedef int32_t I32x4 __attribute__((vector_size(16)));

/* Four colours, one in each 4-byte lane, packed into 12 bytes: within each
   8-byte half the second colour moves down next to the first, then the
   upper half's six bytes move down next to the lower half's. */
QUOREL_INLINE void PutColours3(unsigned char* out, U32x4 colours) {
  const __m128i v = reinterpret_cast<__m128i>(colours);
  const __m128i first = _mm_set1_epi64x(0x0000000000FFFFFF);
  const __m128i second = _mm_set1_epi64x(0x0000FFFFFF000000);
  const __m128i halves = _mm_or_si128(_mm_and_si128(v, first), _mm_and_si128(_mm_srli_epi64(v, 8), second));
  const __m128i low = _mm_set_epi32(0, 0, 0x0000FFFF, -1);
  const __m128i moved = _mm_andnot_si128(low, _mm_bsrli_si128(halves, 2));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(_mm_and_si128(halves, low), moved));
}

void Colours(unsigned char* out, const LaneRamp& ramp, size_t count, size_t pixelBytes, bool keep) {
  LaneColours<U32x4, I32x4>(out, ramp, count, pixelBytes, keep, PutColours3);
}

void FillRows(const RowRun& run, const PackedColour* colours) {
  VectorFillRows<V16>(run, colours, [](PackedColour colour, V16(&p)[3]) {
    const Run24 run24 = RunOf(colour);
    for (size_t phase = 0; phase < 3; ++phase) p[phase] = At<V16>(run24, phase);
  });
}

void CopyRows(const RowRun& run, const unsigned char* source, size_t sourceStep, size_t) {
  VectorCopyRows<V16>(run, source, sourceStep);
}

void DitherColours(unsigned char* base, unsigned char* cut, const DitherRamp& ramp, size_t count, size_t pixelBytes) {
  DitherLaneColours<U32x4, I32x4>(base, cut, ramp, count, pixelBytes, PutColours3);
}

void DitherStrip(unsigned char* out, const unsigned char* base, const unsigned char* cut, size_t count,
                 size_t pixelBytes, DitherPhase phase) {
  DitherStripOf<V16>(out, base, cut, count, pixelBytes, phase);
}

void DitherRows(const RowRun& run, const PackedColour* base, const PackedColour* cut, DitherPhase phase) {
  VectorDitherRows<V16>(run, base, cut, phase, RunPattern<V16>{});
}

}  // namespace

constinit const RowWriters kSse2Rows = {"sse2", 4, Colours, FillRows, CopyRows, DitherColours, DitherStrip, DitherRows};
