/* row_runs.h: the row writers' entries (row_writers.h) for a set of
   instructions S, and its table, RowWritersOf<S>(). Each call writes a run
   of rows, so a row costs no call and the set keeps its constants in
   registers from row to row.

   S is a traits type in the set's own file, which holds only what the set's
   instructions do differently:
     kName                       the set's name
     Vector                      its widest store: Word, V16, V32 or V64
     Lanes, SignedLanes          the ramp's lanes, and PutColours3 (ramp_lanes.h)
   and where it has them:
     kStreams                    stores that bypass the cache
     kWidePixels                 pixels wider than 4 bytes: the plain set's
     kCopiesByLibrary            long rows copied by the C library's copy
     kWholeBytes                 rows of up to this many bytes written whole (256)
     Phases(colour, p)           a colour's bytes from channel 0, 1, 2 (patterns.h)
     Dither(base, cut, t)        a dithered vector (patterns.h)
     FillRows, CopyRows,         an entry of its own, in place of the one here
     DitherRows */
#ifndef QUOREL_KERNELS_ROW_RUNS_H
#define QUOREL_KERNELS_ROW_RUNS_H

#include "functions/rows/kernels/patterns.h"
#include "functions/rows/kernels/ramp_lanes.h"
#include "functions/rows/kernels/row_stores.h"

namespace {

template <class S>
constexpr bool Streams() {
  if constexpr (requires { S::kStreams; }) return S::kStreams;
  return false;
}

/* Whether long rows of 3-byte pixels are copied by the C library's copy,
   which is as wide as the processor allows: on a processor with no wider
   stores than the set's no slower than the set's own loops, on others
   faster. */
template <class S>
constexpr bool CopiesByLibrary() {
  if constexpr (requires { S::kCopiesByLibrary; }) return S::kCopiesByLibrary;
  return false;
}

template <class S>
constexpr bool WidePixels() {
  if constexpr (requires { S::kWidePixels; }) return S::kWidePixels;
  return false;
}

/* Rows are written from the last, at the lowest address, upward; f gets
   each row's first byte and its number in the run. (The run is read once:
   stores through the rows might otherwise be taken to change it.) */
template <class F>
QUOREL_INLINE void EachRow(const RowRun& run, F f) {
  const ptrdiff_t step = run.rowStep;
  unsigned char* row = run.top + static_cast<ptrdiff_t>(run.rows - 1) * step;
  for (size_t i = run.rows; i-- > 0; row -= step) f(row, i);
}

/* Rows of up to WholeBytes<S>() are written whole (row_stores.h): the
   same stores from each row's start, for the run's cost of working out
   where a row's aligned stores begin. Rows of one colour of 3-byte pixels,
   dithered rows and merged copies are also unrolled, K vectors a row, K
   known where the loop is built (so are their vectors' places in a
   repeating pattern): where measured, that paid for these and not for the
   rest.
   The plain set writes none whole: it only has to be right. */
template <class S>
constexpr size_t WholeBytes() {
  if constexpr (requires { S::kWholeBytes; }) return S::kWholeBytes;
  return 256;
}

/* f(std::integral_constant<size_t, K>) for the K vectors of W that `bytes`
   take: sizeof(W) <= bytes <= kMost * sizeof(W). */
template <class W, size_t kMost, size_t K = 1, class F>
QUOREL_INLINE void WithVectorsUpTo(size_t bytes, F f) {
  if constexpr (K < kMost) {
    if (bytes > K * sizeof(W)) return WithVectorsUpTo<W, kMost, K + 1>(bytes, f);
  }
  f(std::integral_constant<size_t, K>{});
}

/* Rows of 3-byte pixels, in stores of V, through the cache or, where the
   run streams and the set can, past it. source(i) gives row i's source;
   kFixed, whether its rows written whole are unrolled. */
template <class S, class V, bool kFixed, class Row>
QUOREL_INLINE void EachRow3(const RowRun& run, Row source) {
  const size_t bytes = 3 * run.pixels;
#if defined(__SSE2__)
  if constexpr (Streams<S>()) {
    if (run.stream) {
      EachRow(run, [&](unsigned char* row, size_t i) { StreamRow<V>(row, bytes, source(i)); });
      return StreamFence();
    }
  }
#endif
  if constexpr (WholeBytes<S>() > 0) {
    if (bytes <= WholeBytes<S>()) {
      if constexpr (kFixed) {
        if (bytes >= sizeof(V)) {
          return WithVectorsUpTo<V, WholeBytes<S>() / sizeof(V)>(bytes, [&](auto count) {
            // Copies the compiler may keep in registers across the rows' stores.
            const RowRun rows = run;
            const size_t n = bytes;
            const Row make = source;
            EachRow(rows, [&](unsigned char* row, size_t i) { StoreFixed<V, decltype(count)::value>(row, n, make(i)); });
          });
        }
      }
      return EachRow(run, [&](unsigned char* row, size_t i) { StoreWhole<V>(row, bytes, source(i)); });
    }
  }
  EachRow(run, [&](unsigned char* row, size_t i) { StoreRow<V>(row, bytes, source(i)); });
}

/* Rows of 4-byte pixels, merged; kAny where the source's byte 3 may hold
   anything. */
template <class S, class V, bool kAny, bool kFixed, class Row>
QUOREL_INLINE void EachRow4(const RowRun& run, Row source) {
  const size_t bytes = 4 * run.pixels;
  if constexpr (WholeBytes<S>() > 0) {
    if (bytes <= WholeBytes<S>()) {
      if constexpr (kFixed) {
        if (bytes >= sizeof(V)) {
          return WithVectorsUpTo<V, WholeBytes<S>() / sizeof(V)>(bytes, [&](auto count) {
            const RowRun rows = run;
            const size_t n = bytes;
            const Row make = source;
            EachRow(rows, [&](unsigned char* row, size_t i) {
              MergeFixed<V, decltype(count)::value, kAny>(row, n, make(i));
            });
          });
        }
      }
      return EachRow(run, [&](unsigned char* row, size_t i) { MergeWhole<V, kAny>(row, bytes, source(i)); });
    }
  }
  EachRow(run, [&](unsigned char* row, size_t i) { MergeRow<V, kAny>(row, bytes, source(i)); });
}

/* Rows of sizeof(V) to kMost vectors' bytes, 3- or 4-byte pixels, every one
   copied from one row: written whole, from vectors held in registers
   (patterns.h). */
template <class V, size_t kMost>
QUOREL_INLINE void HeldCopies(const RowRun& run, const unsigned char* source, size_t bytes) {
  WithVectorsUpTo<V, kMost>(bytes, [&](auto count) {
    constexpr size_t K = decltype(count)::value;
    const RowRun rows = run;
    const size_t n = bytes;
    const Held<V, K> held = HeldOf<V, K>(source, n);
    if (rows.bytesPerPixel == 3) {
      EachRow(rows, [&](unsigned char* row, size_t) { StoreFixed<V, K>(row, n, held); });
    } else {
      EachRow(rows, [&](unsigned char* row, size_t) { MergeFixed<V, K, true>(row, n, held); });
    }
  });
}

/* RowWriters::colours */
template <class S>
void ColoursOf(unsigned char* out, const LaneRamp& ramp, size_t count, size_t pixelBytes, bool keep) {
  PutColours<S>(out, ramp, count, pixelBytes, keep);
}

/* RowWriters::fillRows */
template <class S>
void FillRowsOf(const RowRun& run, const PackedColour* colours) {
  typedef typename S::Vector V;
  if (run.bytesPerPixel == 3) {
    EachRow3<S, V, true>(run, [colours](size_t i) { return Fill3Of<S>(colours[i]); });
  } else if (!WidePixels<S>() || run.bytesPerPixel == 4) {
    EachRow4<S, V, false, false>(run, [colours](size_t i) { return Fill4<V>{Broadcast<V>(colours[i])}; });
  } else {
    EachRow(run, [&](unsigned char* row, size_t i) {
      for (size_t p = 0; p < run.pixels; ++p) PutColour3(row + p * run.bytesPerPixel, colours[i]);
    });
  }
}

/* RowWriters::copyRows, in stores of V. */
template <class S, class V = typename S::Vector>
void CopyRowsOf(const RowRun& run, const unsigned char* source, size_t sourceStep, size_t sourcePixelBytes) {
  if constexpr (WholeBytes<S>() > 0) {
    const size_t bytes = run.pixels * run.bytesPerPixel;
    if (sourceStep == 0 && run.bytesPerPixel <= 4 && bytes >= sizeof(V) && bytes <= WholeBytes<S>()) {
      return HeldCopies<V, WholeBytes<S>() / sizeof(V)>(run, source, bytes);
    }
  }
  if (run.bytesPerPixel == 3) {
    const size_t bytes = 3 * run.pixels;
    if (CopiesByLibrary<S>() && !run.stream && bytes > 256) {
      return EachRow(run, [&](unsigned char* row, size_t i) { std::memcpy(row, source + i * sourceStep, bytes); });
    }
    EachRow3<S, V, false>(run, [source, sourceStep](size_t i) { return Copied{source + i * sourceStep}; });
  } else if (!WidePixels<S>() || run.bytesPerPixel == 4) {
    EachRow4<S, V, true, true>(run, [source, sourceStep](size_t i) { return Copied{source + i * sourceStep}; });
  } else {
    EachRow(run, [&](unsigned char* row, size_t i) {
      const unsigned char* from = source + i * sourceStep;
      for (size_t p = 0; p < run.pixels; ++p) std::memcpy(row + p * run.bytesPerPixel, from + p * sourcePixelBytes, 3);
    });
  }
}

/* RowWriters::ditherColours */
template <class S>
void DitherColoursOf(unsigned char* base, unsigned char* cut, const DitherRamp& ramp, size_t count, size_t pixelBytes) {
  PutDitherColours<S>(base, cut, ramp, count, pixelBytes);
}

/* RowWriters::ditherStrip: whole vectors, the last reaching up to a vector
   past the strip's end; each vector's place in the thresholds' period is
   known where the loop is built, L vectors a period. */
template <class S>
void DitherStripOf(unsigned char* out, const unsigned char* base, const unsigned char* cut, size_t count,
                   size_t pixelBytes, DitherPhase phase) {
  typedef typename S::Vector V;
  const unsigned char* thresholds = ThresholdsAt(pixelBytes, phase.row, phase.column);
  auto span = [&](auto period, size_t bytes) {
    constexpr size_t P = decltype(period)::value, w = sizeof(V), L = P / std::gcd(P, w);
    V t[L];
    for (size_t j = 0; j < L; ++j) t[j] = Load<V>(thresholds + j * w % P);
    size_t o = 0;
    for (; o + L * w <= bytes; o += L * w) {
      for (size_t j = 0; j < L; ++j) {
        const size_t at = o + j * w;
        Store(out + at, DitherOf<S>(Load<V>(base + at), Load<V>(cut + at), t[j]));
      }
    }
    for (size_t j = 0; o < bytes; o += w, ++j) Store(out + o, DitherOf<S>(Load<V>(base + o), Load<V>(cut + o), t[j]));
  };
  if (pixelBytes == 3) {
    span(std::integral_constant<size_t, 24>{}, 3 * count);
  } else {
    span(std::integral_constant<size_t, 32>{}, 4 * count);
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

/* RowWriters::ditherRows */
template <class S>
void DitherRowsOf(const RowRun& run, const PackedColour* base, const PackedColour* cut, DitherPhase phase) {
  typedef typename S::Vector V;
  const size_t bytes = run.pixels * run.bytesPerPixel;
  if (bytes < 8 || (WidePixels<S>() && run.bytesPerPixel > 4)) return DitherPixels(run, base, cut, phase);
  if (run.bytesPerPixel == 3) {
    EachRow3<S, V, true>(
        run, [=](size_t i) { return Dither3Of<S>(base[i], cut[i], ThresholdsAt(3, phase.row + i, phase.column)); });
  } else {
    EachRow4<S, V, false, true>(run, [=](size_t i) {
      return Dither4<S>{Broadcast<V>(base[i]), Broadcast<V>(cut[i]), ThresholdsAt(4, phase.row + i, phase.column)};
    });
  }
}

/* The set's table: its own entries where it has them. */
template <class S>
constexpr RowWriters RowWritersOf() {
  constexpr size_t whole = WholeBytes<S>(), library = CopiesByLibrary<S>() ? 256 : 0;
  RowWriters w{S::kName,           sizeof(typename S::Lanes) / 4, {whole, whole, 0, library},
               ColoursOf<S>,       FillRowsOf<S>,                 CopyRowsOf<S>,
               DitherColoursOf<S>, DitherStripOf<S>,              DitherRowsOf<S>};
  if constexpr (requires { &S::FillRows; }) w.fillRows = &S::FillRows;
  if constexpr (requires { &S::CopyRows; }) w.copyRows = &S::CopyRows;
  if constexpr (requires { &S::DitherRows; }) w.ditherRows = &S::DitherRows;
  if constexpr (requires { S::kLimits; }) w.limits = S::kLimits;
  return w;
}

}  // namespace

#endif
