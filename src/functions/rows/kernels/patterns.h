/* patterns.h: what a row's bytes are, as sources for the row stores
   (row_stores.h). A source's At<W>(o) is the W-sized run of the row's bytes
   from byte o on, for any W from a byte to the set's widest store, and
   kPeriod the bytes after which they repeat, 0 where they never do.

   One colour of 3-byte pixels repeats every 3 bytes, of 4-byte ones every
   4. A dithered row repeats every 8 pixels, 24 or 32 bytes: a channel is
   base + 1 where frac + 2B + 1 reaches 128, else base (dither_ramp.h), frac
   the 7 bits below the channel's value and 2B + 1 the threshold of the 8x8
   matrix at the pixel. Rows and strips carry a step's colour as base and
   cut = 127 - frac, so that a pixel rounds up exactly where its threshold
   is above the cut: one signed comparison of bytes (both lie in 0..127) and
   one subtraction of its all-ones result. A copy's bytes never repeat. */
#ifndef QUOREL_KERNELS_PATTERNS_H
#define QUOREL_KERNELS_PATTERNS_H

#include <type_traits>
#include <utility>

#include "functions/rows/kernels/vectors.h"
#include "functions/rows/row_writers.h"

namespace {

/* ---- One colour of 3-byte pixels ---- */

/* A vector's byte i, of a vector that starts at channel p, is channel
   (p + i) % 3: p[0..2] hold the colour's bytes as vectors from channel 0,
   1 and 2. Sets with a byte shuffle make them with it (S::Phases); the
   others from the colour's run of bytes, built in 8-byte words in
   registers: a run assembled in memory with narrow stores and read back
   wide would stall on every row. Word k of the run holds bytes 8k..8k+7 of
   a run that starts with blue, and starts at channel 8k % 3, so words 0, 1,
   2, 0, 1, .. of a vector from channel 0, 1 or 2 are words 0, 2, 1, .. of
   the run, from word 0, 2 or 1 on. */
template <class V, size_t kFirst, size_t... j>
QUOREL_INLINE V WordsFrom(const Word (&word)[3], std::index_sequence<j...>) {
  if constexpr (sizeof(V) == 8) {
    return word[kFirst];
  } else {
    return V{word[(kFirst + j) % 3]...};
  }
}

template <class V>
QUOREL_INLINE void RunPhases(PackedColour colour, V (&p)[3]) {
  const Word c = colour;
  const Word w0 = c | c << 24 | c << 48;
  const Word s1 = w0 >> 16, w1 = s1 | s1 << 48;
  const Word s2 = w1 >> 16, w2 = s2 | s2 << 48;
  const Word word[3] = {w0, w1, w2};
  constexpr auto words = std::make_index_sequence<sizeof(V) / 8>{};
  p[0] = WordsFrom<V, 0>(word, words);
  p[1] = WordsFrom<V, 2>(word, words);
  p[2] = WordsFrom<V, 1>(word, words);
}

template <class S, class V>
QUOREL_INLINE void PhasesOf(PackedColour colour, V (&p)[3]) {
  if constexpr (requires { S::Phases(colour, p); }) {
    S::Phases(colour, p);
  } else {
    RunPhases(colour, p);
  }
}

/* One of the three, in registers: an index into an array would keep the
   array on the stack, stored and read back each row. */
template <class V>
QUOREL_INLINE V Pick(const V (&p)[3], size_t phase) {
  return phase == 0 ? p[0] : phase == 1 ? p[1] : p[2];
}

template <class V>
struct Fill3 {
  V phase[3];
  static constexpr size_t kPeriod = 3;
  template <class W>
  QUOREL_INLINE W At(size_t o) const {
    return Low<W>(Pick(phase, o % 3));
  }
  /* A row of whole pixels ends on channel 2. */
  template <class W>
  QUOREL_INLINE W Last(size_t) const {
    return Low<W>(phase[(3 - sizeof(W) % 3) % 3]);
  }
};

template <class S, class V = typename S::Vector>
QUOREL_INLINE Fill3<V> Fill3Of(PackedColour colour) {
  Fill3<V> f;
  PhasesOf<S>(colour, f.phase);
  return f;
}

/* ---- One colour of 4-byte pixels, byte 3 0 ---- */

template <class V>
struct Fill4 {
  V colour;
  static constexpr size_t kPeriod = 4;
  template <class W>
  QUOREL_INLINE W At(size_t) const {
    return Low<W>(colour);
  }
};

/* ---- Copies ---- */

struct Copied {
  const unsigned char* from;
  static constexpr size_t kPeriod = 0;
  template <class W>
  QUOREL_INLINE W At(size_t o) const {
    return Load<W>(from + o);
  }
};

/* A short row copied to every row of a run, its K vectors of V held in
   registers: as written whole (row_stores.h), vector k from byte k *
   sizeof(V) and the last ending the row. Loading the row again for every row
   would make loads that share their low address bits with stores still
   pending to the rows before (4K aliasing), for many strides. */
template <class V, size_t K>
struct Held {
  V v[K];
  static constexpr size_t kPeriod = 0;
  template <class W>
  QUOREL_INLINE W At(size_t o) const {
    return Low<W>(v[o / sizeof(V)]);
  }
  template <class W>
  QUOREL_INLINE W Last(size_t) const {
    return Low<W>(v[K - 1]);
  }
};

template <class V, size_t K>
QUOREL_INLINE Held<V, K> HeldOf(const unsigned char* from, size_t bytes) {
  Held<V, K> h;
  for (size_t k = 0; k + 1 < K; ++k) h.v[k] = Load<V>(from + k * sizeof(V));
  h.v[K - 1] = Load<V>(from + bytes - sizeof(V));
  return h;
}

/* ---- Dithered rows ---- */

/* The 8x8 Bayer index matrix: the order in which a pixel of each 8x8 block
   rounds up as a blend moves from one value to the next. */
constexpr unsigned char kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21},
};

/* Each matrix row's thresholds 2B + 1, byte by byte as pixels of 3 or 4
   bytes hold them (0 in a 4-byte pixel's fourth byte), repeated so that a
   64-byte vector fits after any starting column (up to 21 or 28 bytes) and
   any offset in the period (up to 23 or 31). */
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

/* Each byte of base, one more where the threshold is above the cut. A word
   adds the threshold to 127 - cut and takes each byte's carry: bytes never
   carry into each other. */
template <class W>
QUOREL_INLINE W DitherBytes(W base, W cut, W thresholds) {
  if constexpr (std::is_integral_v<W>) {
    constexpr W units = static_cast<W>(~W{0}) / 255, sevens = units * 0x7F;
    return static_cast<W>(base + ((((sevens - cut) + thresholds) >> 7) & units));
  } else {
    typedef signed char Bytes __attribute__((vector_size(sizeof(W))));
    typedef unsigned char UBytes __attribute__((vector_size(sizeof(W))));
    const Bytes up = __builtin_bit_cast(Bytes, thresholds) > __builtin_bit_cast(Bytes, cut);
    return __builtin_bit_cast(W, __builtin_bit_cast(UBytes, base) - __builtin_bit_cast(UBytes, up));
  }
}

/* The same in the set's own way where it has one for its widest store. */
template <class S, class W>
QUOREL_INLINE W DitherOf(W base, W cut, W thresholds) {
  if constexpr (std::is_same_v<W, typename S::Vector> && requires { S::Dither(base, cut, thresholds); }) {
    return S::Dither(base, cut, thresholds);
  } else {
    return DitherBytes(base, cut, thresholds);
  }
}

/* One colour, with the threshold of its pixel. */
QUOREL_INLINE PackedColour DitherColour(PackedColour base, PackedColour cut, unsigned threshold) {
  return base + ((((0x7F7F7Fu - cut) + threshold * 0x010101u) >> 7) & 0x010101u);
}

/* A row of 3-byte pixels, one step dithered across. */
template <class S, class V = typename S::Vector>
struct Dither3 {
  V base[3], cut[3];
  const unsigned char* thresholds;
  static constexpr size_t kPeriod = 24;
  template <class W>
  QUOREL_INLINE W At(size_t o) const {
    const size_t phase = o % 3;
    return DitherOf<S>(Low<W>(Pick(base, phase)), Low<W>(Pick(cut, phase)), Load<W>(thresholds + o % 24));
  }
  template <class W>
  QUOREL_INLINE W Last(size_t bytes) const {
    constexpr size_t phase = (3 - sizeof(W) % 3) % 3;
    return DitherOf<S>(Low<W>(base[phase]), Low<W>(cut[phase]), Load<W>(thresholds + (bytes - sizeof(W)) % 24));
  }
};

template <class S, class V = typename S::Vector>
QUOREL_INLINE Dither3<S, V> Dither3Of(PackedColour base, PackedColour cut, const unsigned char* thresholds) {
  Dither3<S, V> d;
  PhasesOf<S>(base, d.base);
  PhasesOf<S>(cut, d.cut);
  d.thresholds = thresholds;
  return d;
}

/* A row of 4-byte pixels, one step dithered across. */
template <class S, class V = typename S::Vector>
struct Dither4 {
  V base, cut;
  const unsigned char* thresholds;
  static constexpr size_t kPeriod = 32;
  template <class W>
  QUOREL_INLINE W At(size_t o) const {
    return DitherOf<S>(Low<W>(base), Low<W>(cut), Load<W>(thresholds + o % 32));
  }
};

}  // namespace

#endif
