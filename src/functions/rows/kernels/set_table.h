/* set_table.h: a set's table of row writers (row_writers.h), made from the
   shared kernels for a set's traits type S, and the members S must name.

   S lives in the set's own file (functions/rows/<set>.cpp) and names every
   member below, each its own or, by name, the shared one; one missing or
   misspelt fails to compile (RowSet):
     kName                  the set's name, as sets.def gives it
     Vector                 its widest store: Word, V16, V32 or V64
     Lanes, SignedLanes     the ramp's lanes, 32 bits each (ramp_lanes.h)
     PutColours3(out, l)    the lanes' colours packed 3 bytes each; may write
                            as many bytes again after them
     Phases(colour, p)      a colour's bytes as Vectors from channel 0, 1 and
                            2 (sources.h): its own, or RunPhases
     Dither(base, cut, t)   a dithered Vector (dither_matrix.h): its own, or
                            DitherBytes
     kStreams               whether it has stores that bypass the cache, and
                            where it has: Stream(p, v) of a Vector at an
                            aligned p, and Fence(), after a run of them
   and its tuning, in one block, each with the figure that set it:
     kWholeBytes            rows of up to this many bytes are written whole
                            (row_stores.h); 0 for none
     kUnrolled              of those, the rows unrolled, K vectors a row,
                            for each kind and pixel size (row_runs.h)
     kHeldBytes3, 4         copies of one row, of up to this many bytes, made
                            from registers (HeldCopies), of 3- and 4-byte
                            pixels
     kLibraryCopyBytes      copies of 3-byte rows longer than this, not
                            streamed by the set, made by the C library's
                            copy; 0 for none
     kSteppedColours        ramps of up to this many colours (at most the
                            lanes) stepped colour by colour, longer ones in
                            lanes (ramp_lanes.h)

   SharedTable<S>() is the table of the shared entries; a set may put an
   entry of its own in their place, in its file, which hands the rows it
   does not take to the shared one. */
#ifndef QUOREL_KERNELS_SET_TABLE_H
#define QUOREL_KERNELS_SET_TABLE_H

#include <concepts>
#include <cstring>

#include "functions/rows/kernels/ramp_lanes.h"
#include "functions/rows/kernels/row_runs.h"

namespace {

/* A range of whole vectors among the rows written whole. */
constexpr bool Fits(ByteRange range, size_t wholeBytes, size_t vector) {
  return range.above <= range.upTo && range.upTo <= wholeBytes && range.above % vector == 0 && range.upTo % vector == 0;
}

template <class S>
concept RowSet = requires(unsigned char* out, PackedColour colour, typename S::Lanes lanes,
                          typename S::SignedLanes signedLanes, typename S::Vector v, typename S::Vector (&p)[3]) {
  { S::kName } -> std::convertible_to<const char*>;
  requires sizeof(lanes) == sizeof(signedLanes) && sizeof(lanes) % 4 == 0 && sizeof(lanes) / 4 <= kMaxLanes &&
               (sizeof(lanes) / 4 & (sizeof(lanes) / 4 - 1)) == 0;
  S::PutColours3(out, lanes);
  S::Phases(colour, p);
  { S::Dither(v, v, v) } -> std::same_as<typename S::Vector>;
  { S::kStreams } -> std::convertible_to<bool>;
  requires !S::kStreams || requires {
    S::Stream(out, v);
    S::Fence();
  };
  { S::kWholeBytes } -> std::convertible_to<size_t>;
  { S::kUnrolled } -> std::convertible_to<Unrolled>;
  requires Fits(S::kUnrolled.colours3, S::kWholeBytes, sizeof(v)) && Fits(S::kUnrolled.colours4, S::kWholeBytes, sizeof(v)) &&
               Fits(S::kUnrolled.copies3, S::kWholeBytes, sizeof(v)) && Fits(S::kUnrolled.copies4, S::kWholeBytes, sizeof(v)) &&
               Fits(S::kUnrolled.dithers3, S::kWholeBytes, sizeof(v)) && Fits(S::kUnrolled.dithers4, S::kWholeBytes, sizeof(v));
  { S::kHeldBytes3 } -> std::convertible_to<size_t>;
  { S::kHeldBytes4 } -> std::convertible_to<size_t>;
  { S::kLibraryCopyBytes } -> std::convertible_to<size_t>;
  requires S::kSteppedColours >= 1 && S::kSteppedColours <= sizeof(lanes) / 4;
};

/* RowWriters::colours */
template <class S>
void ColoursOf(unsigned char* out, const LaneRamp& ramp, size_t count, size_t pixelBytes, bool keep) {
  PutColours<S>(out, ramp, count, pixelBytes, keep);
}

/* RowWriters::fillRows */
template <class S>
void FillRowsOf(const RowRun& run, const PackedColour* colours) {
  typedef typename S::Vector V;
  EachRowOf<S, V>(run, Colours<S, V>{colours});
}

/* RowWriters::copyRows, in stores of V. */
template <class S, class V = typename S::Vector>
void CopyRowsOf(const RowRun& run, const unsigned char* source, size_t sourceStep, size_t) {
  const size_t bytes = run.pixels * run.bytesPerPixel;
  const size_t held = run.bytesPerPixel == 3 ? S::kHeldBytes3 : S::kHeldBytes4;
  if (sourceStep == 0 && bytes >= sizeof(V) && bytes <= held) return HeldCopies<S, V>(run, source, bytes);
  // The C library's copy is as wide as the processor allows: on a processor
  // with no wider stores than the set's no slower than its own loops, on
  // others faster. A set that cannot stream takes it for huge fills too: a
  // long copy writes whole lines without reading them in first.
  if (S::kLibraryCopyBytes != 0 && run.bytesPerPixel == 3 && !(S::kStreams && run.stream) &&
      bytes > S::kLibraryCopyBytes) {
    return EachRow(run, [&](unsigned char* row, size_t i) { std::memcpy(row, source + i * sourceStep, bytes); });
  }
  EachRowOf<S, V>(run, Copies<S>{source, sourceStep});
}

/* RowWriters::ditherColours */
template <class S>
void DitherColoursOf(unsigned char* base, unsigned char* cut, const DitherRamp& ramp, size_t count, size_t pixelBytes) {
  PutDitherColours<S>(base, cut, ramp, count, pixelBytes);
}

/* RowWriters::ditherStrip: whole vectors, the last reaching up to a vector
   past the strip's end. */
template <class S>
void DitherStripOf(unsigned char* out, const unsigned char* base, const unsigned char* cut, size_t count,
                   size_t pixelBytes, DitherPhase phase) {
  typedef typename S::Vector V;
  const unsigned char* thresholds = ThresholdsAt(pixelBytes, phase.row, phase.column);
  if (pixelBytes == 3) {
    PutBody<V, Stored, Whole>(out, 0, 3 * count, DitherStrip<S, 24>{base, cut, thresholds});
  } else {
    PutBody<V, Stored, Whole>(out, 0, 4 * count, DitherStrip<S, 32>{base, cut, thresholds});
  }
}

/* RowWriters::ditherRows */
template <class S>
void DitherRowsOf(const RowRun& run, const PackedColour* base, const PackedColour* cut, DitherPhase phase) {
  typedef typename S::Vector V;
  if (run.pixels * run.bytesPerPixel < 8) return DitherPixels(run, base, cut, phase);
  EachRowOf<S, V>(run, Dithers<S, V>{base, cut, phase});
}

/* The set's table of the shared entries. */
template <RowSet S>
constexpr RowWriters SharedTable() {
  return {S::kName,         sizeof(typename S::Lanes) / 4,
          {S::kWholeBytes, S::kHeldBytes3, S::kHeldBytes4, 0, S::kLibraryCopyBytes},
          ColoursOf<S>,     FillRowsOf<S>,
          CopyRowsOf<S>,    DitherColoursOf<S>,
          DitherStripOf<S>, DitherRowsOf<S>};
}

}  // namespace

#endif
