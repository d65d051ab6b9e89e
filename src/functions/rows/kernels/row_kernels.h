/* row_kernels.h: rows stored, in loops the row writer sets share, written
   once over the width of a store: an 8-byte word (the plain set), or a
   vector of 16 (SSE2, NEON), 32 (AVX2) or 64 bytes (AVX-512). Each set's
   file includes this header and builds it for its own instruction set. The
   x86 sets' streaming stores are in stream_stores.h, their runs of rows in
   vector_rows.h; the ramp's colours in colour_lanes.h. */
#ifndef QUOREL_ROW_KERNELS_H
#define QUOREL_ROW_KERNELS_H

#include <type_traits>

#include "functions/rows/row_writers.h"
#include "functions/rows/kernels/vector_words.h"

namespace {

/* The vector half as wide. */
template <class V>
struct HalfOf;
template <>
struct HalfOf<V16> {
  typedef Word type;
};
template <>
struct HalfOf<V32> {
  typedef V16 type;
};
template <>
struct HalfOf<V64> {
  typedef V32 type;
};

/* Rows are written from the last, at the lowest address, upward; f gets
   each row's first byte and its number in the run. (The run is read once:
   stores through the rows might otherwise be taken to change it.) */
template <class F>
QUOREL_INLINE void EachRow(const RowRun& run, F f) {
  const ptrdiff_t step = run.rowStep;
  unsigned char* row = run.top + static_cast<ptrdiff_t>(run.rows - 1) * step;
  for (size_t i = run.rows; i-- > 0; row -= step) f(row, i);
}

/* The same, with each row's colour: f gets its first byte and colours[i]. */
template <class F>
QUOREL_INLINE void EachRowColour(const RowRun& run, const PackedColour* colours, F f) {
  EachRow(run, [&](unsigned char* row, size_t i) { f(row, colours[i]); });
}

/* Rows of one vector to kFixedBytes are written whole, vector k at byte
   k * sizeof(V) and the last at the row's end, overlapping the one before
   it: the same offsets in every row, known when the loop is built, so a
   row costs its stores and little else. That covers 64 pixels of 4 bytes
   at every width of vector. */
constexpr size_t kFixedBytes = 256;

template <class V>
constexpr size_t kFixedVectors = kFixedBytes / sizeof(V);

template <class V, size_t K>
QUOREL_INLINE size_t FixedOffset(size_t k, size_t bytes) {
  return k + 1 < K ? k * sizeof(V) : bytes - sizeof(V);
}

/* f(std::integral_constant<size_t, K>) for the K vectors that `bytes` take:
   sizeof(V) <= bytes <= kMost * sizeof(V). */
template <class V, size_t kMost, size_t K = 1, class F>
QUOREL_INLINE void WithVectorsUpTo(size_t bytes, F f) {
  if constexpr (K < kMost) {
    if (bytes > K * sizeof(V)) return WithVectorsUpTo<V, kMost, K + 1>(bytes, f);
  }
  f(std::integral_constant<size_t, K>{});
}

/* Bytes to the next multiple of `alignment` (a power of two) from p. */
QUOREL_INLINE size_t BytesToAlignment(const unsigned char* p, size_t alignment) {
  return (alignment - (reinterpret_cast<uintptr_t>(p) & (alignment - 1))) & (alignment - 1);
}

/* ---- Rows of 3-byte pixels, one colour ---- */

/* The bytes of a 3-byte colour repeated, as 8-byte words: word k holds
   bytes 8k..8k+7 of a run that starts with blue, whose byte i is channel
   i % 3. Built in registers: a pattern assembled in memory with narrow
   stores and read back wide would stall on every row. */
struct Run24 {
  Word word[3];
};

QUOREL_INLINE Run24 RunOf(PackedColour colour) {
  Word c = colour;
  Word w0 = c | c << 24 | c << 48;
  Word s1 = w0 >> 16, w1 = s1 | s1 << 48;
  Word s2 = w1 >> 16, w2 = s2 | s2 << 48;
  return {{w0, w1, w2}};
}

/* Word k of the run starts at channel 8k % 3: word 0, 1, 2, 0, 1, .. of a
   vector that starts at channel 0, 1 or 2 is word 0, 2 or 1 of the run, and
   the next ones follow on. */
constexpr unsigned char kFirstWord[3] = {0, 2, 1};

/* The run's bytes as a vector that starts at channel `phase`. */
template <class V>
QUOREL_INLINE V At(const Run24& run, size_t phase) {
  const size_t first = kFirstWord[phase];
  if constexpr (sizeof(V) == 8) {
    return run.word[first];
  } else {
    V v;
    for (size_t j = 0; j < sizeof(V) / 8; ++j) v[j] = run.word[(first + j) % 3];
    return v;
  }
}

/* The channel at offset + step, from the channel at offset; phase < 3. */
QUOREL_INLINE size_t PhaseAfter(size_t phase, size_t step) {
  size_t next = phase + step % 3;
  return next >= 3 ? next - 3 : next;
}

/* Bytes [begin, end) of a row whose byte 0 is blue, where
   sizeof(V) <= end - begin <= 3 * sizeof(V): two or three stores, the last
   one overlapping the others. */
template <class V>
QUOREL_INLINE void Span3(unsigned char* row, const Run24& run, size_t begin, size_t end) {
  constexpr size_t w = sizeof(V);
  const size_t phase = begin % 3;
  Store(row + begin, At<V>(run, phase));
  if (end - begin > 2 * w) Store(row + begin + w, At<V>(run, PhaseAfter(phase, w)));
  Store(row + end - w, At<V>(run, (end - w) % 3));
}

/* The same for a whole row of 3-byte pixels, whose phases are known. */
template <class V>
QUOREL_INLINE void Span3Whole(unsigned char* row, const Run24& run, size_t bytes) {
  constexpr size_t w = sizeof(V);
  Store(row, At<V>(run, 0));
  if (bytes > 2 * w) Store(row + w, At<V>(run, w % 3));
  Store(row + bytes - w, At<V>(run, (3 - w % 3) % 3));
}

/* Bytes [begin, end), fewer than 8 of them. */
QUOREL_INLINE void Short3(unsigned char* row, const Run24& run, size_t begin, size_t end) {
  const size_t bytes = end - begin;
  if (bytes >= 4) {
    Store(row + begin, static_cast<uint32_t>(At<Word>(run, begin % 3)));
    Store(row + end - 4, static_cast<uint32_t>(At<Word>(run, (end - 4) % 3)));
  } else if (bytes >= 2) {
    Store(row + begin, static_cast<uint16_t>(At<Word>(run, begin % 3)));
    Store(row + end - 2, static_cast<uint16_t>(At<Word>(run, (end - 2) % 3)));
  } else if (bytes == 1) {
    row[begin] = static_cast<unsigned char>(At<Word>(run, begin % 3));
  }
}

/* Bytes 0..bytes of the row, at least three vectors, bytes a multiple of 3;
   at(phase) gives the colour's bytes as a vector that starts at that
   channel. One unaligned vector covers the bytes before the first aligned
   address; from there whole periods of three aligned vectors (a store that
   crosses cache lines costs two), then the last period again, overlapping. */
template <class V, class AtPhase>
QUOREL_INLINE void Long3(unsigned char* row, AtPhase at, size_t bytes) {
  constexpr size_t w = sizeof(V);
  const size_t head = BytesToAlignment(row, w);
  Store<V>(row, at(0));
  const size_t pa = head % 3, pb = PhaseAfter(pa, w), pc = PhaseAfter(pb, w);
  const V a = at(pa), b = at(pb), c = at(pc);
  size_t done = head;
  for (; done + 3 * w <= bytes; done += 3 * w) {
    Store(row + done, a);
    Store(row + done + w, b);
    Store(row + done + 2 * w, c);
  }
  if (done < bytes) {
    Store<V>(row + bytes - 3 * w, at(0));
    Store<V>(row + bytes - 2 * w, at(w % 3));
    Store<V>(row + bytes - w, at(2 * w % 3));
  }
}

/* Byte i of an N-byte vector that starts at channel p is channel
   (p + i) % 3: byte shuffles (within each 16 bytes) that make such vectors
   from a colour repeated in every 4 bytes. */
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

/* A row of 3-byte pixels, bytes a multiple of 3, in stores of at most V. */
template <class V>
QUOREL_INLINE void Fill3(unsigned char* row, const Run24& run, size_t bytes) {
  constexpr size_t w = sizeof(V);
  if constexpr (w == 8) {
    if (bytes < 8) return Short3(row, run, 0, bytes);
  } else {
    if (bytes < w) return Fill3<typename HalfOf<V>::type>(row, run, bytes);
  }
  if (bytes < 3 * w) return Span3Whole<V>(row, run, bytes);
  Long3<V>(row, [&](size_t phase) { return At<V>(run, phase); }, bytes);
}

/* ---- Copies of rows whose source and target never overlap ---- */

/* Rows of at least one vector: the first vector unaligned, then aligned
   ones, the last one overlapping. */
template <class V>
QUOREL_INLINE void CopyLong(unsigned char* row, const unsigned char* source, size_t bytes) {
  constexpr size_t w = sizeof(V);
  Store(row, Load<V>(source));
  size_t done = w - (reinterpret_cast<uintptr_t>(row) & (w - 1));
#pragma GCC unroll 4
  for (; done + w <= bytes; done += w) Store(row + done, Load<V>(source + done));
  if (done < bytes) Store(row + bytes - w, Load<V>(source + bytes - w));
}

/* Short copies in two or four overlapping loads and stores. */
template <class V>
QUOREL_INLINE void Copy(unsigned char* row, const unsigned char* source, size_t bytes) {
  constexpr size_t w = sizeof(V);
  if constexpr (w == 8) {
    if (bytes < 8) {
      if (bytes >= 4) {
        uint32_t a = Load<uint32_t>(source), b = Load<uint32_t>(source + bytes - 4);
        Store(row, a), Store(row + bytes - 4, b);
      } else if (bytes >= 2) {
        uint16_t a = Load<uint16_t>(source), b = Load<uint16_t>(source + bytes - 2);
        Store(row, a), Store(row + bytes - 2, b);
      } else if (bytes == 1) {
        row[0] = source[0];
      }
      return;
    }
  } else {
    if (bytes < w) return Copy<typename HalfOf<V>::type>(row, source, bytes);
  }
  if (bytes <= 2 * w) {
    V a = Load<V>(source), b = Load<V>(source + bytes - w);
    Store(row, a), Store(row + bytes - w, b);
  } else if (bytes <= 4 * w) {
    V a = Load<V>(source), b = Load<V>(source + w);
    V c = Load<V>(source + bytes - 2 * w), d = Load<V>(source + bytes - w);
    Store(row, a), Store(row + w, b), Store(row + bytes - 2 * w, c), Store(row + bytes - w, d);
  } else {
    CopyLong<V>(row, source, bytes);
  }
}

/* ---- Rows of 4-byte pixels, whose byte 3 is kept ---- */

/* Bytes 0..2 of each pixel from the colours, byte 3 from the pixels.
   Merging a pixel twice gives the same bytes, so the last vector of a row
   may overlap the one before it. */
template <class V>
QUOREL_INLINE V Merge(V pixels, V colours) {
  const V keep = V{} + ((Word{~kColourBytes} << 32) | ~kColourBytes);
  return (pixels & keep) | (colours & ~keep);
}

/* Rows of a few vectors merged a group at a time, the group read before
   any of it is written: with 64-byte vectors, loads that wait behind stores
   to nearby bytes, which the processor cannot yet tell apart, take twice as
   long. Narrower sets have too few registers to hold a group as well as
   what they keep from row to row, and merge a vector at a time, as longer
   rows do (where the group gains nothing in the cache and loses to memory). */
template <class V>
constexpr size_t kMergeGroup = sizeof(V) == 64 ? 4 : 1;

/* vectors(i, v) gives row i's K vectors; with kMerge they are merged into
   4-byte pixels, else stored. */
template <class V, size_t K, bool kMerge, class Vectors>
QUOREL_INLINE void FixedRows(const RowRun& run, size_t bytes, Vectors vectors) {
  EachRow(run, [&](unsigned char* row, size_t i) {
    V v[K];
    vectors(i, v);
    constexpr size_t kGroup = kMergeGroup<V>;
    for (size_t group = 0; group < K; group += kGroup) {
      const size_t end = group + kGroup < K ? group + kGroup : K;
      if constexpr (kMerge) {
        V pixels[kGroup];
        for (size_t k = group; k < end; ++k) pixels[k - group] = Load<V>(row + FixedOffset<V, K>(k, bytes));
        for (size_t k = group; k < end; ++k) v[k] = Merge(pixels[k - group], v[k]);
      }
      for (size_t k = group; k < end; ++k) Store(row + FixedOffset<V, K>(k, bytes), v[k]);
    }
  });
}

/* Rows of K vectors copied from source + i * sourceStep; a source that is
   the same for every row stays in registers. */
template <class V, size_t K, bool kMerge>
QUOREL_INLINE void FixedCopies(const RowRun& run, const unsigned char* source, size_t sourceStep, size_t bytes) {
  if (sourceStep == 0) {
    V held[K];
    for (size_t k = 0; k < K; ++k) held[k] = Load<V>(source + FixedOffset<V, K>(k, bytes));
    FixedRows<V, K, kMerge>(run, bytes, [&](size_t, V(&v)[K]) {
      for (size_t k = 0; k < K; ++k) v[k] = held[k];
    });
  } else {
    FixedRows<V, K, kMerge>(run, bytes, [&](size_t i, V(&v)[K]) {
      const unsigned char* from = source + i * sourceStep;
      for (size_t k = 0; k < K; ++k) v[k] = Load<V>(from + FixedOffset<V, K>(k, bytes));
    });
  }
}

/* Rows of sizeof(V) to kFixedBytes bytes, each one colour, written whole.
   pattern(colour, p) gives the colour repeated from channel 0, 1 and 2 in
   p[0..2]; each vector's phase is known here, as the last one ends the row,
   whose length is a multiple of 3. */
template <class V, class Pattern>
QUOREL_INLINE void FixedFills(const RowRun& run, const PackedColour* colours, size_t bytes, Pattern pattern) {
  constexpr size_t w = sizeof(V);
  WithVectorsUpTo<V, kFixedVectors<V>>(bytes, [&](auto count) {
    constexpr size_t K = decltype(count)::value;
    if (run.bytesPerPixel == 3) {
      FixedRows<V, K, false>(run, bytes, [&](size_t i, V(&v)[K]) {
        V p[3];
        pattern(colours[i], p);
        for (size_t k = 0; k < K; ++k) v[k] = p[k + 1 < K ? k * w % 3 : (3 - w % 3) % 3];
      });
    } else {
      FixedRows<V, K, true>(run, bytes, [&](size_t i, V(&v)[K]) {
        for (size_t k = 0; k < K; ++k) v[k] = V{} + (static_cast<Word>(colours[i]) << 32 | colours[i]);
      });
    }
  });
}

/* Rows of sizeof(V) to kMost vectors' bytes, copied whole (FixedCopies). */
template <class V, size_t kMost = kFixedVectors<V>>
QUOREL_INLINE void FixedCopyRows(const RowRun& run, const unsigned char* source, size_t sourceStep, size_t bytes) {
  WithVectorsUpTo<V, kMost>(bytes, [&](auto count) {
    constexpr size_t K = decltype(count)::value;
    if (run.bytesPerPixel == 3) {
      FixedCopies<V, K, false>(run, source, sourceStep, bytes);
    } else {
      FixedCopies<V, K, true>(run, source, sourceStep, bytes);
    }
  });
}

/* Rows of at least one vector: the first vector unaligned, then aligned
   ones from the first aligned address on, the last one overlapping. Where
   rows are not 4-byte aligned no vector can be both aligned and made of
   whole pixels, and the rest follow the first. */
QUOREL_INLINE size_t MergeStart(const unsigned char* row, size_t vector) {
  size_t head = BytesToAlignment(row, vector);
  return head % 4 == 0 ? head : vector;
}

/* colours(offset) gives the colours of the vector at that byte. */
template <class V, class Colours>
QUOREL_INLINE void MergeRow4(unsigned char* row, size_t bytes, Colours colours) {
  constexpr size_t w = sizeof(V);
  size_t done = MergeStart(row, w);
  if (done > 0) Store(row, Merge(Load<V>(row), colours(0)));
#pragma GCC unroll 4
  for (; done + w <= bytes; done += w) Store(row + done, Merge(Load<V>(row + done), colours(done)));
  if (done < bytes) Store(row + bytes - w, Merge(Load<V>(row + bytes - w), colours(bytes - w)));
}

template <class V>
QUOREL_INLINE void MergeFill4(unsigned char* row, uint32_t colour, size_t bytes) {
  const V fill = V{} + (static_cast<Word>(colour) << 32 | colour);
  MergeRow4<V>(row, bytes, [&](size_t) { return fill; });
}

template <class V>
QUOREL_INLINE void MergeCopy4(unsigned char* row, const unsigned char* source, size_t bytes) {
  MergeRow4<V>(row, bytes, [&](size_t offset) { return Load<V>(source + offset); });
}

/* A word at a time: rows narrower than a vector. */
QUOREL_INLINE void SmallFill4(unsigned char* row, uint32_t colour, size_t bytes) {
  for (size_t done = 0; done < bytes; done += 4) MergeWord(row + done, colour);
}

QUOREL_INLINE void SmallCopy4(unsigned char* row, const unsigned char* source, size_t bytes) {
  for (size_t done = 0; done < bytes; done += 4) MergeWord(row + done, Load<uint32_t>(source + done));
}

/* Rows of any width, in the widest vectors that fit. */
template <class V>
QUOREL_INLINE void MergeFill4Any(unsigned char* row, uint32_t colour, size_t bytes) {
  if (bytes >= sizeof(V)) {
    MergeFill4<V>(row, colour, bytes);
  } else if constexpr (sizeof(V) > 16) {
    MergeFill4Any<typename HalfOf<V>::type>(row, colour, bytes);
  } else {
    SmallFill4(row, colour, bytes);
  }
}

template <class V>
QUOREL_INLINE void MergeCopy4Any(unsigned char* row, const unsigned char* source, size_t bytes) {
  if (bytes >= sizeof(V)) {
    MergeCopy4<V>(row, source, bytes);
  } else if constexpr (sizeof(V) > 16) {
    MergeCopy4Any<typename HalfOf<V>::type>(row, source, bytes);
  } else {
    SmallCopy4(row, source, bytes);
  }
}

}  // namespace

#endif
