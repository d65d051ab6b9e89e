/* row_runs.h: runs of rows, each row's bytes from a source of one kind,
   written by the row walk (row_stores.h) as the set's tuning says:
   streamed past the cache where the run streams and the set can; rows of
   up to its kWholeBytes written whole, and unrolled, K vectors a row, where
   they are in its kUnrolled range for their kind and pixel size; longer
   rows from their first aligned address on. */
#ifndef QUOREL_KERNELS_ROW_RUNS_H
#define QUOREL_KERNELS_ROW_RUNS_H

#include <type_traits>

#include "functions/rows/kernels/dither_matrix.h"
#include "functions/rows/kernels/row_stores.h"
#include "functions/rows/kernels/sources.h"

namespace {

/* Rows are written from the last, at the lowest address, upward; f gets
   each row's first byte and its number in the run. (The run is read once:
   stores through the rows might otherwise be taken to change it.) */
template <class F>
QUOREL_INLINE void EachRow(const RowRun& run, F f) {
  const ptrdiff_t step = run.rowStep;
  unsigned char* row = run.top + static_cast<ptrdiff_t>(run.rows - 1) * step;
  for (size_t i = run.rows; i-- > 0; row -= step) f(row, i);
}

/* Rows of more than `above` and up to `upTo` bytes, each a multiple of the
   set's widest vector; upTo 0 for none. */
struct ByteRange {
  size_t above, upTo;
};

/* The rows of up to a set's kWholeBytes that it unrolls, K vectors a row,
   for each kind of row and pixel size. */
struct Unrolled {
  ByteRange colours3, colours4, copies3, copies4, dithers3, dithers4;
};

/* f(std::integral_constant<size_t, K>) for the K vectors of W that `bytes`
   take, K from kFrom to kTo: (kFrom - 1) * sizeof(W) < bytes <= kTo *
   sizeof(W). */
template <class W, size_t kFrom, size_t kTo, class F>
QUOREL_INLINE void WithVectors(size_t bytes, F f) {
  if constexpr (kFrom < kTo) {
    if (bytes > kFrom * sizeof(W)) return WithVectors<W, kFrom + 1, kTo>(bytes, f);
  }
  f(std::integral_constant<size_t, kFrom>{});
}

/* ---- The kinds of row ---- */

/* Each makes row i's source for 3-byte pixels (Three) and for 4-byte ones
   (Four), names the put of the 4-byte rows (Put4: whether the source's
   byte 3 is 0) and the set's range of each that it unrolls. */

/* One colour a row (RowWriters::fillRows). */
template <class S, class V>
struct Colours {
  const PackedColour* colours;
  static constexpr ByteRange kUnrolled3 = S::kUnrolled.colours3, kUnrolled4 = S::kUnrolled.colours4;
  typedef Merged Put4;
  QUOREL_INLINE Fill3<V> Three(size_t i) const { return Fill3Of<S, V>(colours[i]); }
  QUOREL_INLINE Fill4<V> Four(size_t i) const { return {Broadcast<V>(colours[i])}; }
};

/* Row i copied from source + i * step (RowWriters::copyRows). */
template <class S>
struct Copies {
  const unsigned char* source;
  size_t step;
  static constexpr ByteRange kUnrolled3 = S::kUnrolled.copies3, kUnrolled4 = S::kUnrolled.copies4;
  typedef MergedCopy Put4;
  QUOREL_INLINE Copied Three(size_t i) const { return {source + i * step}; }
  QUOREL_INLINE Copied Four(size_t i) const { return {source + i * step}; }
};

/* Step i dithered across row i by matrix row phase.row + i
   (RowWriters::ditherRows). */
template <class S, class V>
struct Dithers {
  const PackedColour *base, *cut;
  DitherPhase phase;
  static constexpr ByteRange kUnrolled3 = S::kUnrolled.dithers3, kUnrolled4 = S::kUnrolled.dithers4;
  typedef Merged Put4;
  QUOREL_INLINE Dither3<S, V> Three(size_t i) const {
    return Dither3Of<S, V>(base[i], cut[i], ThresholdsAt(3, phase.row + i, phase.column));
  }
  QUOREL_INLINE Dither4<S, V> Four(size_t i) const {
    return {Broadcast<V>(base[i]), Broadcast<V>(cut[i]), ThresholdsAt(4, phase.row + i, phase.column)};
  }
};

/* ---- Runs ---- */

/* The run's rows of `bytes`, put by P, row i's source make(i); rows in the
   range `unrolled` unrolled. */
template <class S, class V, class P, ByteRange kUnrolled, class Make>
QUOREL_INLINE void RowsOf(const RowRun& run, size_t bytes, Make make) {
  if (S::kWholeBytes != 0 && bytes <= S::kWholeBytes) {
    if constexpr (kUnrolled.upTo != 0) {
      if (bytes >= sizeof(V) && bytes > kUnrolled.above && bytes <= kUnrolled.upTo) {
        constexpr size_t w = sizeof(V);
        return WithVectors<V, kUnrolled.above / w + 1, kUnrolled.upTo / w>(bytes, [&](auto count) {
          // Copies the compiler may keep in registers across the rows' stores.
          const RowRun rows = run;
          const size_t n = bytes;
          const Make m = make;
          EachRow(rows, [&](unsigned char* row, size_t i) { PutVectors<V, decltype(count)::value, P>(row, n, m(i)); });
        });
      }
    }
    return EachRow(run, [&](unsigned char* row, size_t i) { PutRow<V, P, Whole>(row, 0, bytes, make(i)); });
  }
  EachRow(run, [&](unsigned char* row, size_t i) { PutLongRow<V, P>(row, bytes, make(i)); });
}

/* The run's rows of 3- or 4-byte pixels, in vectors of V, each from its
   source of the kind. */
template <class S, class V, class Kind>
QUOREL_INLINE void EachRowOf(const RowRun& run, const Kind kind) {
  const size_t bytes = run.pixels * run.bytesPerPixel;
  if (run.bytesPerPixel == 3) {
    if constexpr (S::kStreams) {
      if (run.stream) {
        EachRow(run, [&](unsigned char* row, size_t i) { StreamRow<V, S>(row, bytes, kind.Three(i)); });
        return S::Fence();  // streamed stores are weakly ordered
      }
    }
    return RowsOf<S, V, Stored, Kind::kUnrolled3>(run, bytes, [kind](size_t i) { return kind.Three(i); });
  }
  RowsOf<S, V, typename Kind::Put4, Kind::kUnrolled4>(run, bytes, [kind](size_t i) { return kind.Four(i); });
}

/* Rows of sizeof(V) to S::kHeldBytes3 or kHeldBytes4 bytes, every one
   copied from one row: written whole, from vectors held in registers
   (Held). */
template <class V, size_t kMost, class P>
QUOREL_INLINE void HeldCopiesBy(const RowRun& run, const unsigned char* source, size_t bytes) {
  if constexpr (kMost >= sizeof(V)) {
    WithVectors<V, 1, kMost / sizeof(V)>(bytes, [&](auto count) {
      constexpr size_t K = decltype(count)::value;
      const RowRun rows = run;
      const size_t n = bytes;
      const Held<V, K> held = HeldOf<V, K>(source, n);
      EachRow(rows, [&](unsigned char* row, size_t) { PutVectors<V, K, P>(row, n, held); });
    });
  }
}

template <class S, class V>
QUOREL_INLINE void HeldCopies(const RowRun& run, const unsigned char* source, size_t bytes) {
  if (run.bytesPerPixel == 3) return HeldCopiesBy<V, S::kHeldBytes3, Stored>(run, source, bytes);
  HeldCopiesBy<V, S::kHeldBytes4, MergedCopy>(run, source, bytes);
}

/* Dithered pixel by pixel: rows narrower than a word, and pixels wider than
   4 bytes. */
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

}  // namespace

#endif
