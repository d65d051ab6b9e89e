/* avx512.cpp: the row writers for processors with AVX-512 (BW and VL): 64
   bytes a store, which on processors with full-width stores write the cache
   twice as fast as 32, and stores that leave bytes out, so that 4-byte
   pixels get bytes 0..2 without their rows being read at all. The ramp
   keeps AVX2's eight lanes. Built with -mavx2 -mavx512f -mavx512bw
   -mavx512vl. */
#include <immintrin.h>

#include "functions/rows/kernels/set_table.h"
#include "functions/rows/kernels/x86_shuffles.h"
#include "functions/rows/row_sets.h"

namespace {

QUOREL_INLINE __mmask64 FirstBytes(size_t count) {
  return count >= 64 ? ~__mmask64{0} : static_cast<__mmask64>((uint64_t{1} << count) - 1);
}

/* A source's 64 bytes from o on that the mask takes: a copy reads no byte
   the mask leaves out, which may lie past its source's end. */
template <class Source>
QUOREL_INLINE __m512i MaskedAt(const Source& src, size_t o, __mmask64) {
  return reinterpret_cast<__m512i>(src.template At<V64>(o));
}
QUOREL_INLINE __m512i MaskedAt(const Copied& src, size_t o, __mmask64 mask) {
  return _mm512_maskz_loadu_epi8(mask, src.from + o);
}

/* A put (row_stores.h) of the bytes of each 64 that kKeep names: the
   row's other bytes are not read. For 4-byte pixels, bytes 0..2 of each 4;
   for 3-byte ones, all, the row's last vector cut at its end. */
constexpr uint64_t kColourLanes = 0x7777777777777777u, kEveryByte = ~uint64_t{0};

template <uint64_t kKeep>
struct Masked {
  static constexpr bool kReads = false;
  template <class V>
  static constexpr size_t kGroup = 1;
  template <class V>
  static QUOREL_INLINE size_t Lead(const unsigned char* p) {
    return PixelLead<V>(p);
  }
  template <class V>
  static QUOREL_INLINE V Read(const unsigned char*) {
    return V{};
  }
  static QUOREL_INLINE void Write(unsigned char* p, V64, V64 v) {
    if constexpr (kKeep == kEveryByte) {
      Store(p, v);
    } else {
      _mm512_mask_storeu_epi8(p, kKeep, reinterpret_cast<__m512i>(v));
    }
  }
  template <class Source>
  static QUOREL_INLINE void Tail(unsigned char* row, size_t o, size_t end, V64, const Source& src) {
    const __mmask64 mask = kKeep & FirstBytes(end - o);
    _mm512_mask_storeu_epi8(row + o, mask, MaskedAt(src, o, mask));
  }
  typedef MergedCopy Narrow;
};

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

/* A dithered row of 3-byte pixels whose 8 pixels are in the low 24 bytes of
   a vector: every 64 bytes of the row are a permutation of their dwords.
   (maskz: GCC 12 warns of the plain permutation's undefined lanes.) */
struct PermutedEight {
  __m512i pixels;
  static constexpr size_t kPeriod = 0;
  template <class W>
  QUOREL_INLINE W At(size_t o) const {
    const __m512i indices = _mm512_load_si512(kPatternIndices.at[o / 64]);
    return reinterpret_cast<W>(_mm512_maskz_permutexvar_epi32(0xFFFF, indices, pixels));
  }
};

struct Avx512 {
  static constexpr const char* kName = "avx512";
  typedef V64 Vector;
  typedef EightColours Lanes;
  typedef EightSigned SignedLanes;
  static QUOREL_INLINE void PutColours3(unsigned char* out, Lanes colours) { PackEight3(out, colours); }

  static QUOREL_INLINE void Phases(PackedColour colour, V64 (&p)[3]) {
    const __m512i colours = _mm512_set1_epi32(static_cast<int>(colour));
    for (size_t phase = 0; phase < 3; ++phase) {
      p[phase] = reinterpret_cast<V64>(_mm512_shuffle_epi8(colours, _mm512_load_si512(kPhaseShuffles<64>.byPhase[phase])));
    }
  }

  /* The comparison's mask adds the ones directly: two operations, not three. */
  static QUOREL_INLINE V64 Dither(V64 base, V64 cut, V64 thresholds) {
    const __mmask64 up = _mm512_cmpgt_epi8_mask(reinterpret_cast<__m512i>(thresholds), reinterpret_cast<__m512i>(cut));
    const __m512i b = reinterpret_cast<__m512i>(base);
    return reinterpret_cast<V64>(_mm512_mask_add_epi8(b, up, b, _mm512_set1_epi8(1)));
  }

  static constexpr bool kStreams = true;
  static QUOREL_INLINE void Stream(unsigned char* p, V64 v) {
    _mm512_stream_si512(reinterpret_cast<__m512i*>(p), reinterpret_cast<__m512i>(v));
  }
  static QUOREL_INLINE void Stream(unsigned char* p, V32 v) {
    _mm256_stream_si256(reinterpret_cast<__m256i*>(p), reinterpret_cast<__m256i>(v));
  }
  static QUOREL_INLINE void Fence() { _mm_sfence(); }

  /* Tuning, measured as SSE2's (sse2.cpp), at this set. Rows of up to
     256 bytes written whole, and unrolled where that paid: one colour of
     3-byte pixels 1.5-1.6 from 81 bytes; copies 1.0-1.07 (3-byte) and, the
     dithered diagonal's every 8th row, 1.07-1.48 (4-byte); dithered 4-byte
     rows 1.04-1.22. One colour of 4-byte pixels unrolled: 1.0-1.03, not
     taken for its size; dithered 3-byte rows are permuted instead
     (kPermutedBytes).
     Copies of one 3-byte row held in registers up to 1 KiB: 1.20-1.33 at
     510-768 bytes; of 4-byte rows only up to the masked ones (held, rows of
     800-1024 bytes took 1.08-1.6 times as long). With the C library's copy
     rows took 0.93-1.48 times as long, mostly more: not taken. */
  static constexpr size_t kWholeBytes = 256;
  static constexpr Unrolled kUnrolled = {.colours3 = {0, 256}, .colours4 = {0, 0}, .copies3 = {0, 256},
                                         .copies4 = {0, 256}, .dithers3 = {0, 0}, .dithers4 = {0, 256}};
  static constexpr size_t kHeldBytes3 = 1024, kHeldBytes4 = 256;
  static constexpr size_t kLibraryCopyBytes = 0;
  /* Ramps of up to 3 colours stepped colour by colour: so stepped, runs of
     5-8 took 1.04-1.15 times as long as in lanes (quorel-bench, 3x2 to 8x1
     and 5x5, Zen 5, 2027-01-03). */
  static constexpr size_t kSteppedColours = 3;
  /* 4-byte rows longer than this take masked stores, where they are not
     streamed: 1.12-1.37 for rows of 300-4096 bytes; shorter ones are read
     and merged (masked, rows of 84-256 bytes took 1.09-1.66 times as long
     for one colour), and so are streamed ones: to memory masked stores run
     at a third of the speed of reading and merging (4096² fills). */
  static constexpr size_t kMaskedBytes = 256;
  /* Dithered 3-byte rows of up to this many bytes are permuted from their 8
     pixels (DitherRows): 2.6-2.7 for rows of 18-63 bytes, 1.07-1.41 from 81. */
  static constexpr size_t kPermutedBytes = 256;

  static void FillRows(const RowRun& run, const PackedColour* colours) {
    const size_t bytes = 4 * run.pixels;
    if (run.bytesPerPixel != 4 || run.stream || bytes <= kMaskedBytes) return FillRowsOf<Avx512>(run, colours);
    EachRow(run, [&](unsigned char* row, size_t i) {
      PutRow<V64, Masked<kColourLanes>, Aligned>(row, 0, bytes, Fill4<V64>{Broadcast<V64>(colours[i])});
    });
  }

  /* Rows streamed from a sliding strip take 32-byte loads: each 64-byte load
     from the strip straddles two cache lines, a 32-byte one only every other
     time, and to memory that paid (4096² diagonals, 24- and 32-bit: about 1.1
     and 1.5 times memset against 1.25 and 1.7). Rows streamed from sources a
     whole number of cache lines apart keep this set's (the dithered left to
     right's eight rows: twice as fast at 4096², 32-bit). */
  static void CopyRows(const RowRun& run, const unsigned char* source, size_t sourceStep, size_t sourcePixelBytes) {
    if (run.stream && sourceStep % 64 != 0) return EachRowOf<Avx512, V32>(run, Copies<Avx512>{source, sourceStep});
    const size_t bytes = run.pixels * run.bytesPerPixel;
    if (run.bytesPerPixel != 4 || run.stream || bytes <= kMaskedBytes) {
      return CopyRowsOf<Avx512>(run, source, sourceStep, sourcePixelBytes);
    }
    EachRow(run, [&](unsigned char* row, size_t i) {
      PutRow<V64, Masked<kColourLanes>, Aligned>(row, 0, bytes, Copied{source + i * sourceStep});
    });
  }

  /* Rows of 3-byte pixels up to kPermutedBytes, dithered: each row's 8
     pixels are made once, in the low 24 bytes of a 32-byte register, and
     every 64-byte vector of the row is a permutation of their dwords; the
     last one is cut to the row's end by its mask. Two shuffles and four
     operations a row where the general rows take six and six: on processors
     that run 64-byte operations on two ports only, those are what a short
     row costs. */
  static void DitherRows(const RowRun& run, const PackedColour* base, const PackedColour* cut, DitherPhase phase) {
    const size_t bytes = run.pixels * run.bytesPerPixel;
    if (run.bytesPerPixel != 3 || bytes > kPermutedBytes) return DitherRowsOf<Avx512>(run, base, cut, phase);
    WithVectors<V64, 1, kPermutedBytes / 64>(bytes, [&](auto count) {
      const __m256i phase0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(kPhaseShuffles<32>.byPhase[0]));
      EachRow(run, [&](unsigned char* row, size_t i) {
        const __m256i b = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(base[i])), phase0);
        const __m256i c = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(cut[i])), phase0);
        const __m256i t =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ThresholdsAt(3, phase.row + i, phase.column)));
        const V32 eight = reinterpret_cast<V32>(_mm256_sub_epi8(b, _mm256_cmpgt_epi8(t, c)));
        // The 8 pixels' 24 bytes in a 64-byte register, whose upper half is never read.
        const PermutedEight pixels{
            reinterpret_cast<__m512i>(__builtin_shufflevector(eight, eight, 0, 1, 2, 3, -1, -1, -1, -1))};
        PutVectors<V64, decltype(count)::value, Masked<kEveryByte>>(row, bytes, pixels);
      });
    });
  }
};

constexpr RowWriters Avx512Table() {
  RowWriters w = SharedTable<Avx512>();
  w.limits.masked = Avx512::kMaskedBytes;
  w.fillRows = Avx512::FillRows;
  w.copyRows = Avx512::CopyRows;
  w.ditherRows = Avx512::DitherRows;
  return w;
}

}  // namespace

constinit const RowWriters row_sets::avx512 = Avx512Table();
