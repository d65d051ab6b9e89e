/* dither_kernels.h: the dithered blend's loops, shared by every set of row
   writers and written once over the width of a store, as row_kernels.h's.

   A dithered channel is base + 1 where frac + 2B + 1 reaches 128, else base
   (dither_ramp.h): frac holds the 7 bits below the channel's value and
   2B + 1 is the threshold of the 8x8 matrix at the pixel. The strips and
   rows carry the step's colour as base and cut = 127 - frac, so that a
   pixel rounds up exactly where its threshold is above the cut: one signed
   comparison of bytes (both lie in 0..127) and one subtraction of its
   all-ones result. The plain set, without byte lanes, adds the threshold to
   the seven bits and takes each byte's carry. Bytes never carry into each
   other either way.

   Along a row the thresholds repeat every 8 pixels, 24 bytes of 3-byte
   pixels or 32 of 4-byte ones. kThresholds holds each matrix row so
   repeated, in the pixels' layout, long enough that a vector can be read at
   any byte of the period after any starting column. */
#ifndef QUOREL_DITHER_KERNELS_H
#define QUOREL_DITHER_KERNELS_H

#include <numeric>
#if defined(__AVX512BW__)
#include <immintrin.h>
#endif

#include "functions/rows/kernels/colour_lanes.h"
#include "functions/rows/dither_ramp.h"
#include "functions/rows/kernels/row_kernels.h"

namespace {

/* The 8x8 Bayer index matrix: the order in which a pixel of each 8x8 block
   rounds up as a blend moves from one value to the next. */
constexpr unsigned char kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21},
};

/* Each matrix row's thresholds 2B + 1, byte by byte as pixels of 3 or 4
   bytes hold them (0 in a 4-byte pixel's fourth byte): 21 or 28 bytes of a
   starting column, up to 23 or 31 of an offset in the period, and a
   64-byte vector fit. */
template <size_t kPixelBytes>
struct Thresholds {
  static constexpr size_t kPeriod = 8 * kPixelBytes;
  static constexpr size_t kLength = kPixelBytes == 3 ? 5 * kPeriod : 4 * kPeriod;
  alignas(64) unsigned char row[8][kLength];
};

template <size_t kPixelBytes>
constexpr Thresholds<kPixelBytes> MakeThresholds() {
  Thresholds<kPixelBytes> t{};
  for (size_t r = 0; r < 8; ++r) {
    for (size_t j = 0; j < Thresholds<kPixelBytes>::kLength; ++j) {
      const bool colour = j % kPixelBytes < 3;
      t.row[r][j] = colour ? static_cast<unsigned char>(2 * kBayer[r][j / kPixelBytes % 8] + 1) : 0;
    }
  }
  return t;
}

constexpr Thresholds<3> kThresholds3 = MakeThresholds<3>();
constexpr Thresholds<4> kThresholds4 = MakeThresholds<4>();

/* The thresholds of matrix row `row`, from matrix column `column` on, for
   pixels of 3 or 4 bytes. */
QUOREL_INLINE const unsigned char* ThresholdsAt(size_t pixelBytes, size_t row, size_t column) {
  return pixelBytes == 3 ? kThresholds3.row[row & 7] + 3 * (column & 7) : kThresholds4.row[row & 7] + 4 * (column & 7);
}

/* Each byte of base, one more where the threshold is above the cut. */
template <class V>
QUOREL_INLINE V Dither(V base, V cut, V thresholds) {
#if defined(__AVX512BW__)
  if constexpr (sizeof(V) == 64) {
    // The comparison's mask adds the ones directly: two operations, not three.
    const __mmask64 up = _mm512_cmpgt_epi8_mask(reinterpret_cast<__m512i>(thresholds), reinterpret_cast<__m512i>(cut));
    const __m512i b = reinterpret_cast<__m512i>(base);
    return reinterpret_cast<V>(_mm512_mask_add_epi8(b, up, b, _mm512_set1_epi8(1)));
  }
#endif
  if constexpr (sizeof(V) == 8) {
    const Word sevens = 0x7F7F7F7F7F7F7F7Fu, units = 0x0101010101010101u;
    return base + ((((sevens - cut) + thresholds) >> 7) & units);
  } else {
    typedef signed char Bytes __attribute__((vector_size(sizeof(V))));
    typedef unsigned char UBytes __attribute__((vector_size(sizeof(V))));
    const Bytes up = __builtin_bit_cast(Bytes, thresholds) > __builtin_bit_cast(Bytes, cut);
    return __builtin_bit_cast(V, __builtin_bit_cast(UBytes, base) - __builtin_bit_cast(UBytes, up));
  }
}

/* One colour, with the threshold of its pixel. */
QUOREL_INLINE PackedColour DitherColour(PackedColour base, PackedColour cut, unsigned threshold) {
  return base + ((((0x7F7F7Fu - cut) + threshold * 0x010101u) >> 7) & 0x010101u);
}

/* ---- The ramp, two colours a step ---- */

/* DitherRamp in registers, as Lanes is LaneRamp. */
template <class U, class I>
struct DitherLanes {
  U base, frac, baseWhole, fracWhole, n, part[3];
  I remainder[3], limit[3];
};

template <class U, class I>
QUOREL_INLINE DitherLanes<U, I> DitherLanesOf(const DitherRamp& ramp) {
  DitherLanes<U, I> s;
  std::memcpy(&s.base, ramp.base, sizeof(U));
  std::memcpy(&s.frac, ramp.frac, sizeof(U));
  s.baseWhole = U{} + ramp.baseWhole;
  s.fracWhole = U{} + ramp.fracWhole;
  s.n = U{} + ramp.n;
  for (int c = 0; c < 3; ++c) {
    std::memcpy(&s.remainder[c], ramp.remainder[c], sizeof(I));
    s.limit[c] = I{} + ramp.limit[c];
    s.part[c] = U{} + ramp.part[c];
  }
  return s;
}

/* Every lane `lanes` steps on. The seven bits below each channel take the
   whole step's low bits and the remainders' wraps; where they pass 127 the
   channel itself moves one more. */
template <class U, class I>
QUOREL_INLINE void Step(DitherLanes<U, I>& s) {
  U carry = s.fracWhole;
  for (int c = 0; c < 3; ++c) {
    const U wraps = Above<U>(s.remainder[c], s.limit[c]);
    s.remainder[c] = __builtin_bit_cast(I, __builtin_bit_cast(U, s.remainder[c]) + s.part[c] - (s.n & wraps));
    carry += (U{} + (1u << (8 * c))) & wraps;
  }
  s.frac += carry;
  const U over = s.frac & (U{} + 0x00808080u);
  s.frac ^= over;
  s.base += s.baseWhole + (over >> 7);
}

/* The cut of each channel's seven bits: 127 - frac. */
template <class U>
QUOREL_INLINE U CutOf(U frac) {
  return (U{} + 0x007F7F7Fu) - frac;
}

/* RowWriters::ditherColours, a vector (or a word) of steps at a time; put3
   as for LaneColours. */
template <class U, class I, class Put3>
QUOREL_INLINE void DitherLaneColours(unsigned char* base, unsigned char* cut, const DitherRamp& ramp, size_t count,
                                     size_t pixelBytes, Put3 put3) {
  constexpr size_t k = sizeof(U) / 4;
  uint32_t lane[k];
  if (count <= k) {
    for (size_t i = 0; i < count; ++i) lane[i] = CutOf(ramp.frac[i]);
    PutEach(base, ramp.base, count, pixelBytes, false);
    return PutEach(cut, lane, count, pixelBytes, false);
  }
  DitherLanes<U, I> s = DitherLanesOf<U, I>(ramp);
  size_t i = 0;
  if (pixelBytes == 3) {
    for (; i + 2 * k <= count; i += k, Step(s)) {
      put3(base + 3 * i, s.base);
      put3(cut + 3 * i, CutOf(s.frac));
    }
  } else {
    for (; i + k <= count; i += k, Step(s)) {
      Store(base + 4 * i, s.base);
      Store(cut + 4 * i, CutOf(s.frac));
    }
  }
  for (; i < count; i += k, Step(s)) {
    const size_t left = count - i < k ? count - i : k;
    std::memcpy(lane, &s.base, sizeof lane);
    PutEach(base + i * pixelBytes, lane, left, pixelBytes, false);
    const U cuts = CutOf(s.frac);
    std::memcpy(lane, &cuts, sizeof lane);
    PutEach(cut + i * pixelBytes, lane, left, pixelBytes, false);
  }
}

/* ---- Strips ---- */

/* Bytes [0, bytes) of out from base and cut, period the thresholds'
   repeat; whole vectors, the last reaching up to a vector past the end. */
template <class V, size_t kPeriod>
QUOREL_INLINE void DitherSpan(unsigned char* out, const unsigned char* base, const unsigned char* cut, size_t bytes,
                              const unsigned char* thresholds) {
  constexpr size_t w = sizeof(V), L = kPeriod / std::gcd(kPeriod, w);
  V t[L];
  for (size_t j = 0; j < L; ++j) t[j] = Load<V>(thresholds + j * w % kPeriod);
  size_t o = 0;
  for (; o + L * w <= bytes; o += L * w) {
    for (size_t j = 0; j < L; ++j) {
      const size_t at = o + j * w;
      Store(out + at, Dither(Load<V>(base + at), Load<V>(cut + at), t[j]));
    }
  }
  for (size_t j = 0; o < bytes; o += w, ++j) Store(out + o, Dither(Load<V>(base + o), Load<V>(cut + o), t[j]));
}

/* RowWriters::ditherStrip. */
template <class V>
QUOREL_INLINE void DitherStripOf(unsigned char* out, const unsigned char* base, const unsigned char* cut, size_t count,
                                 size_t pixelBytes, DitherPhase phase) {
  const unsigned char* thresholds = ThresholdsAt(pixelBytes, phase.row, phase.column);
  if (pixelBytes == 3) {
    DitherSpan<V, 24>(out, base, cut, 3 * count, thresholds);
  } else {
    DitherSpan<V, 32>(out, base, cut, 4 * count, thresholds);
  }
}

/* ---- Rows, each of one step dithered across ---- */

/* The row's step as patterns: each colour repeated from channel 0, 1 and 2
   (pattern(colour, p), as for FillRows), and its thresholds. */
template <class V>
struct DitherRow3 {
  V base[3], cut[3];
  const unsigned char* thresholds;
  /* The vector at byte o of the row. */
  QUOREL_INLINE V At(size_t o) const {
    const size_t phase = o % 3;
    const V b = phase == 0 ? base[0] : phase == 1 ? base[1] : base[2];
    const V c = phase == 0 ? cut[0] : phase == 1 ? cut[1] : cut[2];
    return Dither(b, c, Load<V>(thresholds + o % 24));
  }
};

template <class V>
struct DitherRow4 {
  V base, cut;
  const unsigned char* thresholds;
  QUOREL_INLINE V At(size_t o) const { return Dither(base, cut, Load<V>(thresholds + o % 32)); }
};

template <class V>
QUOREL_INLINE V Broadcast(PackedColour colour) {
  return V{} + (static_cast<Word>(colour) << 32 | colour);
}

/* A row of 3-byte pixels of at least three vectors, stored as Long3 stores
   one colour: the pattern repeats every 24 bytes, so every three vectors.
   r.At(o) gives the vector at byte o. */
template <class V>
QUOREL_INLINE void LongPeriodic3(unsigned char* row, const DitherRow3<V>& r, size_t bytes) {
  constexpr size_t w = sizeof(V);
  const size_t head = BytesToAlignment(row, w);
  Store<V>(row, r.At(0));
  const V a = r.At(head), b = r.At(head + w), c = r.At(head + 2 * w);
  size_t done = head;
  for (; done + 3 * w <= bytes; done += 3 * w) {
    Store(row + done, a);
    Store(row + done + w, b);
    Store(row + done + 2 * w, c);
  }
  if (done < bytes) {
    Store<V>(row + bytes - 3 * w, r.At(bytes - 3 * w));
    Store<V>(row + bytes - 2 * w, r.At(bytes - 2 * w));
    Store<V>(row + bytes - w, r.At(bytes - w));
  }
}

/* A row of 4-byte pixels of at least one vector, merged as MergeRow4
   merges one colour: the pattern repeats every 32 bytes. */
template <class V>
QUOREL_INLINE void MergePeriodic4(unsigned char* row, const DitherRow4<V>& r, size_t bytes) {
  constexpr size_t w = sizeof(V), L = w >= 32 ? 1 : 32 / w;
  size_t done = MergeStart(row, w);
  if (done > 0) Store(row, Merge(Load<V>(row), r.At(0)));
  V p[L];
  for (size_t j = 0; j < L; ++j) p[j] = r.At(done + j * w);
  for (; done + L * w <= bytes; done += L * w) {
    for (size_t j = 0; j < L; ++j) Store(row + done + j * w, Merge(Load<V>(row + done + j * w), p[j]));
  }
  for (size_t j = 0; done + w <= bytes; done += w, ++j) Store(row + done, Merge(Load<V>(row + done), p[j]));
  if (done < bytes) Store(row + bytes - w, Merge(Load<V>(row + bytes - w), r.At(bytes - w)));
}

/* Rows of K vectors, written whole (FixedRows): each vector's place in the
   thresholds' period, known but for the last one's where the loop is
   built, is the same in every row; vectors at the same place are the same. */
template <class V, size_t K, class Pattern>
QUOREL_INLINE void FixedDither(const RowRun& run, const PackedColour* base, const PackedColour* cut, DitherPhase phase,
                               size_t bytes, Pattern pattern) {
  constexpr size_t w = sizeof(V);
  if (run.bytesPerPixel == 3) {
    const size_t last = (bytes - w) % 24;
    FixedRows<V, K, false>(run, bytes, [&](size_t i, V(&v)[K]) {
      V b[3], c[3];
      pattern(base[i], b);
      pattern(cut[i], c);
      const unsigned char* thresholds = ThresholdsAt(3, phase.row + i, phase.column);
      for (size_t k = 0; k < K; ++k) {
        const size_t p = k + 1 < K ? k * w % 3 : (3 - w % 3) % 3;
        v[k] = Dither(b[p], c[p], Load<V>(thresholds + (k + 1 < K ? k * w % 24 : last)));
      }
    });
  } else {
    const size_t last = (bytes - w) % 32;
    // The pattern repeats every 32 bytes: L vectors, and the last.
    constexpr size_t L = w >= 32 ? 1 : 32 / w;
    FixedRows<V, K, true>(run, bytes, [&](size_t i, V(&v)[K]) {
      const V b = Broadcast<V>(base[i]), c = Broadcast<V>(cut[i]);
      const unsigned char* thresholds = ThresholdsAt(4, phase.row + i, phase.column);
      V period[L];
      for (size_t j = 0; j < L; ++j) period[j] = Dither(b, c, Load<V>(thresholds + j * w));
      for (size_t k = 0; k + 1 < K; ++k) v[k] = period[k % L];
      v[K - 1] = Dither(b, c, Load<V>(thresholds + last));
    });
  }
}

/* Pixel by pixel: rows narrower than a word, and pixels wider than 4 bytes. */
QUOREL_INLINE void DitherPixels(const RowRun& run, const PackedColour* base, const PackedColour* cut,
                                DitherPhase phase) {
  const size_t pixelBytes = run.bytesPerPixel;
  EachRow(run, [&](unsigned char* row, size_t i) {
    // A pixel's threshold: the first of its three bytes in the 3-byte table.
    const unsigned char* thresholds = ThresholdsAt(3, phase.row + i, phase.column);
    for (size_t x = 0; x < run.pixels; ++x) {
      const PackedColour colour = DitherColour(base[i], cut[i], thresholds[3 * (x % 8)]);
      if (pixelBytes == 4) {
        MergeWord(row + 4 * x, colour);
      } else {
        PutColour3(row + x * pixelBytes, colour);
      }
    }
  });
}

/* Any width's patterns from the colour's run of bytes (RunOf). (Callables
   are passed as objects, not as function pointers, so that every call is
   inlined.) */
template <class V>
struct RunPattern {
  QUOREL_INLINE void operator()(PackedColour colour, V (&p)[3]) const {
    const Run24 run = RunOf(colour);
    for (size_t phase = 0; phase < 3; ++phase) p[phase] = At<V>(run, phase);
  }
};

/* RowWriters::ditherRows for 3- and 4-byte pixels, V the widest store:
   rows of up to kFixed vectors written whole, longer ones by long3(row, r,
   bytes) (3-byte pixels) or merged, narrower ones in narrower stores. */
template <class V, size_t kFixed, class Pattern, class Long3>
QUOREL_INLINE void DitherRowsOf(const RowRun& run, const PackedColour* base, const PackedColour* cut,
                                DitherPhase phase, Pattern pattern, Long3 long3) {
  constexpr size_t w = sizeof(V);
  const size_t bytes = run.pixels * run.bytesPerPixel;
  if (bytes < 8) return DitherPixels(run, base, cut, phase);
  if (bytes < w) {
    if constexpr (w > 8) {
      typedef typename HalfOf<V>::type Half;
      return DitherRowsOf<Half, 2>(run, base, cut, phase, RunPattern<Half>{},
                                   [](unsigned char*, const auto&, size_t) {});
    }
  }
  if (bytes <= kFixed * w) {
    return WithVectorsUpTo<V, kFixed>(bytes, [&](auto count) {
      FixedDither<V, decltype(count)::value>(run, base, cut, phase, bytes, pattern);
    });
  }
  if (run.bytesPerPixel == 3) {
    EachRow(run, [&](unsigned char* row, size_t i) {
      DitherRow3<V> r;
      pattern(base[i], r.base);
      pattern(cut[i], r.cut);
      r.thresholds = ThresholdsAt(3, phase.row + i, phase.column);
      long3(row, r, bytes);
    });
  } else {
    EachRow(run, [&](unsigned char* row, size_t i) {
      const DitherRow4<V> r{Broadcast<V>(base[i]), Broadcast<V>(cut[i]), ThresholdsAt(4, phase.row + i, phase.column)};
      MergePeriodic4<V>(row, r, bytes);
    });
  }
}

/* Long rows through the cache. */
template <class V>
struct CachedLong3 {
  QUOREL_INLINE void operator()(unsigned char* row, const DitherRow3<V>& r, size_t bytes) const {
    LongPeriodic3<V>(row, r, bytes);
  }
};

}  // namespace

#endif
