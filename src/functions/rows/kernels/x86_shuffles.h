/* x86_shuffles.h: the byte shuffles of the sets built with AVX2 (avx2.cpp,
   and avx512.cpp, whose ramp keeps AVX2's eight lanes): eight colours
   packed 3 bytes each, and a colour's bytes as vectors from channel 0, 1
   and 2 (sources.h), 32 bytes wide, and the shuffles that make them at any
   width (avx512.cpp's 64). */
#ifndef QUOREL_KERNELS_X86_SHUFFLES_H
#define QUOREL_KERNELS_X86_SHUFFLES_H

#include <immintrin.h>

#include "functions/rows/kernels/vectors.h"

namespace {

typedef uint32_t EightColours __attribute__((vector_size(32)));
typedef int32_t EightSigned __attribute__((vector_size(32)));

/* Eight colours, one in each 4-byte lane, packed into 24 bytes: a shuffle
   packs each 16-byte half's four, a permutation closes the gap. */
QUOREL_INLINE void PackEight3(unsigned char* out, EightColours colours) {
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                        0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i halves = _mm256_shuffle_epi8(reinterpret_cast<__m256i>(colours), pack);
  const __m256i packed = _mm256_permutevar8x32_epi32(halves, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), packed);
}

/* Byte i of an N-byte vector that starts at channel p is channel
   (p + i) % 3: shuffles (within each 16 bytes) that make such vectors from
   a colour repeated in every 4 bytes. */
template <size_t N>
struct PhaseShuffles {
  alignas(N) unsigned char byPhase[3][N];
};
template <size_t N>
constexpr PhaseShuffles<N> MakePhaseShuffles() {
  PhaseShuffles<N> s{};
  for (size_t p = 0; p < 3; ++p)
    for (size_t i = 0; i < N; ++i) s.byPhase[p][i] = static_cast<unsigned char>((p + i) % 3);
  return s;
}
template <size_t N>
constexpr PhaseShuffles<N> kPhaseShuffles = MakePhaseShuffles<N>();

QUOREL_INLINE void ShufflePhases(uint32_t colour, V32 (&p)[3]) {
  const __m256i colours = _mm256_set1_epi32(static_cast<int>(colour));
  for (size_t phase = 0; phase < 3; ++phase) {
    const auto* shuffle = reinterpret_cast<const __m256i*>(kPhaseShuffles<32>.byPhase[phase]);
    p[phase] = reinterpret_cast<V32>(_mm256_shuffle_epi8(colours, _mm256_load_si256(shuffle)));
  }
}

}  // namespace

#endif
