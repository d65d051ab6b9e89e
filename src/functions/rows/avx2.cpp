/* avx2.cpp: the row writers for processors with AVX2, 32 bytes a
   store and eight colours of a ramp a step. Built with -mavx2. */
#include <immintrin.h>

#include "functions/rows/kernels/colour_lanes.h"
#include "functions/rows/kernels/vector_rows.h"

namespace {

typedef uint32_t U32x8 __attribute__((vector_size(32)));
typedef int32_t I32x8 __attribute__((vector_size(32)));

QUOREL_INLINE __m256i At32(__m256i colours, size_t phase) {
  const auto* shuffle = reinterpret_cast<const __m256i*>(kPhaseShuffles<32>.byPhase[phase]);
  return _mm256_shuffle_epi8(colours, _mm256_loadu_si256(shuffle));
}

/* Eight colours, one in each 4-byte lane, packed into 24 bytes: a shuffle
   packs each 16-byte half's four, a permutation closes the gap. */
QUOREL_INLINE void PutColours3(unsigned char* out, U32x8 colours) {
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                        0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i halves = _mm256_shuffle_epi8(reinterpret_cast<__m256i>(colours), pack);
  const __m256i packed = _mm256_permutevar8x32_epi32(halves, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), packed);
}

void Colours(unsigned char* out, const LaneRamp& ramp, size_t count, size_t pixelBytes, bool keep) {
  LaneColours<U32x8, I32x8>(out, ramp, count, pixelBytes, keep, PutColours3);
}

/* The colour repeated from channel 0, 1 and 2. */
constexpr auto kPattern = [](PackedColour colour, V32(&p)[3]) {
  const __m256i colours = _mm256_set1_epi32(static_cast<int>(colour));
  for (size_t phase = 0; phase < 3; ++phase) p[phase] = reinterpret_cast<V32>(At32(colours, phase));
};

void FillRows(const RowRun& run, const PackedColour* colours) { VectorFillRows<V32>(run, colours, kPattern); }

void CopyRows(const RowRun& run, const unsigned char* source, size_t sourceStep, size_t) {
  VectorCopyRows<V32>(run, source, sourceStep);
}

void DitherColours(unsigned char* base, unsigned char* cut, const DitherRamp& ramp, size_t count, size_t pixelBytes) {
  DitherLaneColours<U32x8, I32x8>(base, cut, ramp, count, pixelBytes, PutColours3);
}

void DitherStrip(unsigned char* out, const unsigned char* base, const unsigned char* cut, size_t count,
                 size_t pixelBytes, DitherPhase phase) {
  DitherStripOf<V32>(out, base, cut, count, pixelBytes, phase);
}

void DitherRows(const RowRun& run, const PackedColour* base, const PackedColour* cut, DitherPhase phase) {
  VectorDitherRows<V32>(run, base, cut, phase, kPattern);
}

}  // namespace

constinit const RowWriters kAvx2Rows = {"avx2", 8, Colours, FillRows, CopyRows, DitherColours, DitherStrip, DitherRows};
