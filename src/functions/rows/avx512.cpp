/* avx512.cpp: the row writers for processors with AVX-512 (BW and VL): 64
   bytes a store, which on processors with full-width stores write the cache
   twice as fast as 32, and stores that leave bytes out, so that 4-byte
   pixels get bytes 0..2 without their rows being read at all. The ramp
   keeps AVX2's eight lanes. Built with -mavx2 -mavx512f -mavx512bw
   -mavx512vl. */
#include <immintrin.h>

#include "functions/rows/kernels/row_runs.h"
#include "functions/rows/kernels/x86_shuffles.h"

namespace {

constexpr uint64_t kColourLanes = 0x7777777777777777u; /* bytes 0..2 of each 4 */

/* Rows longer than this take the masked stores below, where they are not
   streamed: to memory they run at a third of the speed of reading and
   merging (4096² fills); shorter rows are read and merged. */
constexpr size_t kMaskedBytes = 256;

/* A row copied to every row, up to this many bytes, stays in registers
   (Held, patterns.h), as shorter ones do in every set: 16 of this set's
   vectors. */
constexpr size_t kHeldBytes = 1024;

QUOREL_INLINE __mmask64 FirstBytes(size_t count) {
  return count >= 64 ? ~__mmask64{0} : static_cast<__mmask64>((uint64_t{1} << count) - 1);
}

/* A first store up to the first 64-byte aligned address (where that falls on
   a pixel boundary), aligned stores, and a last one cut to the row's end. */
QUOREL_INLINE size_t MaskedStart(const unsigned char* row, size_t bytes) {
  size_t head = BytesToAlignment(row, 64);
  return head % 4 != 0 || head > bytes ? 0 : head;
}

QUOREL_INLINE void MaskedFill4(unsigned char* row, __m512i fill, size_t bytes) {
  size_t done = MaskedStart(row, bytes);
  if (done > 0) _mm512_mask_storeu_epi8(row, kColourLanes & FirstBytes(done), fill);
  for (; done + 64 <= bytes; done += 64) _mm512_mask_storeu_epi8(row + done, kColourLanes, fill);
  if (done < bytes) _mm512_mask_storeu_epi8(row + done, kColourLanes & FirstBytes(bytes - done), fill);
}

QUOREL_INLINE void MaskedCopy4(unsigned char* row, const unsigned char* source, size_t bytes) {
  size_t done = MaskedStart(row, bytes);
  if (done > 0) {
    const __mmask64 first = kColourLanes & FirstBytes(done);
    _mm512_mask_storeu_epi8(row, first, _mm512_maskz_loadu_epi8(first, source));
  }
  for (; done + 64 <= bytes; done += 64) {
    _mm512_mask_storeu_epi8(row + done, kColourLanes, _mm512_loadu_si512(source + done));
  }
  if (done < bytes) {
    const __mmask64 last = kColourLanes & FirstBytes(bytes - done);
    _mm512_mask_storeu_epi8(row + done, last, _mm512_maskz_loadu_epi8(last, source + done));
  }
}

/* The dword indices of the 64-byte vectors at bytes 0, 64, 128 and 192 of a
   pattern that repeats every 24 bytes, 6 dwords. */
struct PatternIndices {
  alignas(64) uint32_t at[4][16];
};
constexpr PatternIndices MakePatternIndices() {
  PatternIndices p{};
  for (size_t k = 0; k < 4; ++k)
    for (size_t j = 0; j < 16; ++j) p.at[k][j] = static_cast<uint32_t>((16 * k + j) % 6);
  return p;
}
constexpr PatternIndices kPatternIndices = MakePatternIndices();

/* Rows of 3-byte pixels up to kMaskedBytes, K vectors, dithered: each
   row's 8 pixels are made once, in the low 24 bytes of a 32-byte register,
   and every 64-byte vector of the row is a permutation of their dwords; the
   last one is cut to the row's end by its mask. Two shuffles and four
   operations a row where the general rows take six and six: on processors
   that run 64-byte operations on two ports only, those are what a short row
   costs. (maskz: GCC 12 warns of the plain permutation's undefined lanes.) */
template <size_t K>
QUOREL_INLINE void MaskedDither3(const RowRun& run, const PackedColour* base, const PackedColour* cut,
                                 DitherPhase phase, size_t bytes) {
  const __m256i phase0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(kPhaseShuffles<32>.byPhase[0]));
  __m512i indices[K];
  for (size_t k = 0; k < K; ++k) indices[k] = _mm512_load_si512(kPatternIndices.at[k]);
  const __mmask64 last = FirstBytes(bytes - 64 * (K - 1));
  EachRow(run, [&](unsigned char* row, size_t i) {
    const __m256i b = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(base[i])), phase0);
    const __m256i c = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(cut[i])), phase0);
    const __m256i t =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ThresholdsAt(3, phase.row + i, phase.column)));
    const V32 eight = reinterpret_cast<V32>(_mm256_sub_epi8(b, _mm256_cmpgt_epi8(t, c)));
    // The 8 pixels' 24 bytes in a 64-byte register, whose upper half is never read.
    const __m512i pixels = reinterpret_cast<__m512i>(__builtin_shufflevector(eight, eight, 0, 1, 2, 3, -1, -1, -1, -1));
    for (size_t k = 0; k + 1 < K; ++k) {
      _mm512_storeu_si512(row + 64 * k, _mm512_maskz_permutexvar_epi32(0xFFFF, indices[k], pixels));
    }
    _mm512_mask_storeu_epi8(row + 64 * (K - 1), last, _mm512_maskz_permutexvar_epi32(0xFFFF, indices[K - 1], pixels));
  });
}

struct Avx512 {
  static constexpr const char* kName = "avx512";
  typedef V64 Vector;
  typedef EightColours Lanes;
  typedef EightSigned SignedLanes;
  static constexpr bool kStreams = true;
  static constexpr RowLimits kLimits = {256, kHeldBytes, kMaskedBytes, 0};
  static QUOREL_INLINE void PutColours3(unsigned char* out, Lanes colours) { PackEight3(out, colours); }
  static QUOREL_INLINE void Phases(PackedColour colour, V64 (&p)[3]) { ShufflePhases(colour, p); }

  /* The comparison's mask adds the ones directly: two operations, not three. */
  static QUOREL_INLINE V64 Dither(V64 base, V64 cut, V64 thresholds) {
    const __mmask64 up = _mm512_cmpgt_epi8_mask(reinterpret_cast<__m512i>(thresholds), reinterpret_cast<__m512i>(cut));
    const __m512i b = reinterpret_cast<__m512i>(base);
    return reinterpret_cast<V64>(_mm512_mask_add_epi8(b, up, b, _mm512_set1_epi8(1)));
  }

  static void FillRows(const RowRun& run, const PackedColour* colours) {
    if (run.bytesPerPixel == 4 && !run.stream && 4 * run.pixels > kMaskedBytes) {
      const size_t bytes = 4 * run.pixels;
      return EachRow(run, [&](unsigned char* row, size_t i) {
        MaskedFill4(row, _mm512_set1_epi32(static_cast<int>(colours[i])), bytes);
      });
    }
    FillRowsOf<Avx512>(run, colours);
  }

  /* Rows streamed from a sliding strip take 32-byte loads: each 64-byte load
     from the strip straddles two cache lines, a 32-byte one only every other
     time, and to memory that paid (4096² diagonals, 24- and 32-bit: about 1.1
     and 1.5 times memset against 1.25 and 1.7). Rows streamed from sources a
     whole number of cache lines apart keep this set's (the dithered left to
     right's eight rows: twice as fast at 4096², 32-bit). */
  static void CopyRows(const RowRun& run, const unsigned char* source, size_t sourceStep, size_t sourcePixelBytes) {
    if (run.stream && sourceStep % 64 != 0) return CopyRowsOf<Avx512, V32>(run, source, sourceStep, sourcePixelBytes);
    const size_t bytes = run.pixels * run.bytesPerPixel;
    if (sourceStep == 0 && bytes > kMaskedBytes && bytes <= kHeldBytes) {
      return HeldCopies<V64, kHeldBytes / 64>(run, source, bytes);
    }
    if (run.bytesPerPixel == 4 && !run.stream && bytes > kMaskedBytes) {
      return EachRow(run, [&](unsigned char* row, size_t i) { MaskedCopy4(row, source + i * sourceStep, bytes); });
    }
    CopyRowsOf<Avx512>(run, source, sourceStep, sourcePixelBytes);
  }

  static void DitherRows(const RowRun& run, const PackedColour* base, const PackedColour* cut, DitherPhase phase) {
    const size_t bytes = run.pixels * run.bytesPerPixel;
    if (run.bytesPerPixel == 3 && bytes <= kMaskedBytes) {
      const size_t vectors = (bytes + 63) / 64;
      if (vectors == 1) return MaskedDither3<1>(run, base, cut, phase, bytes);
      if (vectors == 2) return MaskedDither3<2>(run, base, cut, phase, bytes);
      if (vectors == 3) return MaskedDither3<3>(run, base, cut, phase, bytes);
      return MaskedDither3<4>(run, base, cut, phase, bytes);
    }
    DitherRowsOf<Avx512>(run, base, cut, phase);
  }
};

}  // namespace

constinit const RowWriters kAvx512Rows = RowWritersOf<Avx512>();
