/* vector_rows.h: runs of rows for the x86 vector sets, over the widest
   vector of each: rows of a few vectors written whole, longer ones through
   the cache or past it, 4-byte pixels merged; for one colour a row, copies,
   and dithered colours. */
#ifndef QUOREL_VECTOR_ROWS_H
#define QUOREL_VECTOR_ROWS_H

#include "functions/rows/kernels/row_kernels.h"
#include "functions/rows/kernels/stream_stores.h"

namespace {

/* One of a row's three patterns, in registers: an index into an array
   would keep the array on the stack, stored and read back each row. */
template <class V>
QUOREL_INLINE V Pick(const V (&p)[3], size_t phase) {
  return phase == 0 ? p[0] : phase == 1 ? p[1] : p[2];
}

/* RowWriters::fillRows for 3- and 4-byte pixels, V the widest vector.
   pattern(colour, p) gives the colour repeated from channel 0, 1 and 2 in
   p[0..2]. */
template <class V, class Pattern>
QUOREL_INLINE void VectorFillRows(const RowRun& run, const PackedColour* colours, Pattern pattern) {
  const size_t bytes = run.pixels * run.bytesPerPixel;
  constexpr size_t w = sizeof(V);
  typedef typename HalfOf<V>::type Half;
  if (bytes >= w && bytes <= kFixedBytes) {
    FixedFills<V>(run, colours, bytes, pattern);
  } else if (run.bytesPerPixel == 3) {
    if (run.stream && bytes >= w) {
      EachRowColour(run, colours,
                    [&](unsigned char* row, PackedColour colour) { StreamFill3<V>(row, RunOf(colour), bytes); });
      _mm_sfence();
    } else if (bytes >= w) {
      EachRowColour(run, colours, [&](unsigned char* row, PackedColour colour) {
        V p[3];
        pattern(colour, p);
        Long3<V>(
            row, [&](size_t phase) { return Pick(p, phase); }, bytes);
      });
    } else {
      EachRowColour(run, colours,
                    [&](unsigned char* row, PackedColour colour) { Fill3<Half>(row, RunOf(colour), bytes); });
    }
  } else {
    EachRowColour(run, colours, [&](unsigned char* row, PackedColour colour) { MergeFill4Any<V>(row, colour, bytes); });
  }
}

/* RowWriters::copyRows for 3- and 4-byte pixels, V the widest vector. */
template <class V>
QUOREL_INLINE void VectorCopyRows(const RowRun& run, const unsigned char* source, size_t sourceStep) {
  const size_t bytes = run.pixels * run.bytesPerPixel;
  constexpr size_t w = sizeof(V);
  if (bytes >= w && bytes <= kFixedBytes) {
    FixedCopyRows<V>(run, source, sourceStep, bytes);
  } else if (run.bytesPerPixel == 3) {
    if (run.stream) {
      EachRow(run, [&](unsigned char* row, size_t i) { StreamCopy<V>(row, source + i * sourceStep, bytes); });
      _mm_sfence();
    } else if (sizeof(V) == 16 && bytes > kFixedBytes) {
      // The C library's copy is as wide as the processor allows: on one
      // with only 16-byte vectors no slower than these, on others faster.
      // Shorter rows would pay more for the call than they gain.
      EachRow(run, [&](unsigned char* row, size_t i) { std::memcpy(row, source + i * sourceStep, bytes); });
    } else {
      EachRow(run, [&](unsigned char* row, size_t i) { Copy<V>(row, source + i * sourceStep, bytes); });
    }
  } else {
    EachRow(run, [&](unsigned char* row, size_t i) { MergeCopy4Any<V>(row, source + i * sourceStep, bytes); });
  }
}

/* Long rows of 3-byte pixels through the cache or past it. */
template <class V>
struct VectorLong3 {
  bool stream;
  QUOREL_INLINE void operator()(unsigned char* row, const DitherRow3<V>& r, size_t bytes) const {
    if (stream) {
      StreamPeriodic3<V>(row, r, bytes);
    } else {
      LongPeriodic3<V>(row, r, bytes);
    }
  }
};

/* RowWriters::ditherRows for 3- and 4-byte pixels, V the widest vector;
   pattern as for VectorFillRows. */
template <class V, class Pattern>
QUOREL_INLINE void VectorDitherRows(const RowRun& run, const PackedColour* base, const PackedColour* cut,
                                    DitherPhase phase, Pattern pattern) {
  DitherRowsOf<V, kFixedVectors<V>>(run, base, cut, phase, pattern, VectorLong3<V>{run.stream});
  if (run.stream) _mm_sfence();
}

}  // namespace

#endif
