/* sources.h: what a row's bytes are, for the row walk (row_stores.h). A
   source's At<W>(o) is the W-sized run of the row's bytes from byte o on,
   for any W from a byte to the set's widest store, and kPeriod the bytes
   after which they repeat, 0 where they never do: the walk makes the
   vectors of one period once a row and stores them again and again.

   One colour of 3-byte pixels repeats every 3 bytes, of 4-byte ones every
   4; a dithered row every 8 pixels, 24 or 32 bytes (dither_matrix.h); a
   strip dithered from strips of colours repeats only its thresholds; a
   copy's bytes never repeat. Where a source knows the vector that ends a
   row of whole pixels better than its offset tells, LastOf says so. */
#ifndef QUOREL_KERNELS_SOURCES_H
#define QUOREL_KERNELS_SOURCES_H

#include <type_traits>
#include <utility>

#include "functions/rows/kernels/dither_matrix.h"
#include "functions/rows/kernels/vectors.h"

namespace {

/* ---- One colour of 3-byte pixels ---- */

/* A vector's byte i, of a vector that starts at channel p, is channel
   (p + i) % 3: p[0..2] hold the colour's bytes as vectors from channel 0,
   1 and 2. A set makes them in its own way (its Phases) or in this shared
   one, from the colour's run of bytes built in 8-byte words in registers: a
   run assembled in memory with narrow stores and read back wide would stall
   on every row. Word k of the run holds bytes 8k..8k+7 of a run that starts
   with blue, and starts at channel 8k % 3, so words 0, 1, 2, 0, 1, .. of a
   vector from channel 0, 1 or 2 are words 0, 2, 1, .. of the run, from word
   0, 2 or 1 on. */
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
};

template <class S, class V = typename S::Vector>
QUOREL_INLINE Fill3<V> Fill3Of(PackedColour colour) {
  Fill3<V> f;
  S::Phases(colour, f.phase);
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
   registers: as written with K vectors known (row_stores.h), vector k from
   byte k * sizeof(V) and the last ending the row. Loading the row again for
   every row would make loads that share their low address bits with stores
   still pending to the rows before (4K aliasing, CopyBack), for many
   strides. */
template <class V, size_t K>
struct Held {
  V v[K];
  static constexpr size_t kPeriod = 0;
  template <class W>
  QUOREL_INLINE W At(size_t o) const {
    return Low<W>(v[o / sizeof(V)]);
  }
};

template <class V, size_t K>
QUOREL_INLINE Held<V, K> HeldOf(const unsigned char* from, size_t bytes) {
  Held<V, K> h;
  for (size_t k = 0; k + 1 < K; ++k) h.v[k] = Load<V>(from + k * sizeof(V));
  h.v[K - 1] = Load<V>(from + bytes - sizeof(V));
  return h;
}

/* ---- Dithered rows and strips ---- */

/* A vector of V dithered in the set's own way, narrower ones in the shared
   one. */
template <class S, class W>
QUOREL_INLINE W DitherOf(W base, W cut, W thresholds) {
  if constexpr (std::is_same_v<W, typename S::Vector>) {
    return S::Dither(base, cut, thresholds);
  } else {
    return DitherBytes(base, cut, thresholds);
  }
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
};

template <class S, class V = typename S::Vector>
QUOREL_INLINE Dither3<S, V> Dither3Of(PackedColour base, PackedColour cut, const unsigned char* thresholds) {
  Dither3<S, V> d;
  S::Phases(base, d.base);
  S::Phases(cut, d.cut);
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

/* A strip dithered from a strip of base colours and one of cuts, pixels of
   kPeriod / 8 bytes: only its thresholds repeat. */
template <class S, size_t kBytes>
struct DitherStrip {
  const unsigned char *base, *cut, *thresholds;
  static constexpr size_t kPeriod = kBytes;
  template <class W>
  QUOREL_INLINE W At(size_t o) const {
    return DitherOf<S>(Load<W>(base + o), Load<W>(cut + o), Load<W>(thresholds + o % kBytes));
  }
};

/* ---- What the walk asks of a source beyond At ---- */

/* What repeats at byte o, made once a period, and the run at o from it: for
   most sources the run itself. */
template <class W, class Source>
QUOREL_INLINE W Repeated(const Source& src, size_t o) {
  return src.template At<W>(o);
}
template <class W, class Source>
QUOREL_INLINE W FromRepeated(const Source&, W repeated, size_t) {
  return repeated;
}
template <class W, class S, size_t kBytes>
QUOREL_INLINE W Repeated(const DitherStrip<S, kBytes>& src, size_t o) {
  return Load<W>(src.thresholds + o % kBytes);
}
template <class W, class S, size_t kBytes>
QUOREL_INLINE W FromRepeated(const DitherStrip<S, kBytes>& src, W thresholds, size_t o) {
  return DitherOf<S>(Load<W>(src.base + o), Load<W>(src.cut + o), thresholds);
}

/* The L vectors of W from byte o on that a repeating source's walk keeps,
   Repeated at o, o + w, ... One colour's are its three phases in an order
   that o % 3 alone gives: one choice a row, where a choice for each vector
   took three divisions and branches out of line (SSE2, 256², rows 4 bytes
   past a 16-byte boundary: 1.07 times as long). */
template <class W, size_t L, class Source>
QUOREL_INLINE void PeriodFrom(const Source& src, size_t o, W (&repeat)[L]) {
  for (size_t j = 0; j < L; ++j) repeat[j] = Repeated<W>(src, o + j * sizeof(W));
}
template <class W, class V>
QUOREL_INLINE void PeriodFrom(const Fill3<V>& src, size_t o, W (&repeat)[3]) {
  auto from = [&]<size_t kFirst>(std::integral_constant<size_t, kFirst>) {
    constexpr size_t step = sizeof(W) % 3;
    repeat[0] = Low<W>(src.phase[kFirst]);
    repeat[1] = Low<W>(src.phase[(kFirst + step) % 3]);
    repeat[2] = Low<W>(src.phase[(kFirst + 2 * step) % 3]);
  };
  const size_t first = o % 3;
  if (first == 0) return from(std::integral_constant<size_t, 0>{});
  if (first == 1) return from(std::integral_constant<size_t, 1>{});
  from(std::integral_constant<size_t, 2>{});
}

/* The W that ends a row of `bytes`. A row of whole 3-byte pixels ends on
   channel 2, so the phase of its last vector is known where the loop is
   built; a held row's last vector is held as such. */
template <class W, class Source>
QUOREL_INLINE W LastOf(const Source& src, size_t bytes) {
  return src.template At<W>(bytes - sizeof(W));
}
template <class W, class V>
QUOREL_INLINE W LastOf(const Fill3<V>& src, size_t) {
  return Low<W>(src.phase[(3 - sizeof(W) % 3) % 3]);
}
template <class W, class S, class V>
QUOREL_INLINE W LastOf(const Dither3<S, V>& src, size_t bytes) {
  constexpr size_t phase = (3 - sizeof(W) % 3) % 3;
  return DitherOf<S>(Low<W>(src.base[phase]), Low<W>(src.cut[phase]),
                     Load<W>(src.thresholds + (bytes - sizeof(W)) % 24));
}
template <class W, class V, size_t K>
QUOREL_INLINE W LastOf(const Held<V, K>& src, size_t) {
  return Low<W>(src.v[K - 1]);
}

}  // namespace

#endif
