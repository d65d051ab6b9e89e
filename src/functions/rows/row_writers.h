/* row_writers.h: the fill's inner loops, one set per instruction set, each
   a table of the same entries.

   plain.cpp runs on any processor; sse2.cpp, avx2.cpp and avx512.cpp on x86,
   and neon.cpp on AArch64, are each built for their own instructions. Each
   set's file holds what its instructions do differently and builds its
   table from the same kernels (kernels/row_runs.h); one set reaches
   another's only through its table. RowWritersFor (row_writers.cpp) picks a
   set once per load of the library, from what the processor offers;
   nothing else asks the processor.

   Each call writes a run of rows, so a row costs no call and each set keeps
   its constants in registers from row to row. Only bytes 0..2 of a pixel
   are written: the bytes after them keep their values. The vector sets take
   pixels of 3 and 4 bytes; wider ones go through the plain set. */
#ifndef QUOREL_ROW_WRITERS_H
#define QUOREL_ROW_WRITERS_H

#include <cstddef>
#include <cstdint>

#include "functions/rows/colour_ramp.h"
#include "functions/rows/dither_ramp.h"

/* Rows of a rectangle: row i starts at top + i * rowStep. Rows are stored
   bottom-up, so rowStep is negative, and the rows are written from the
   last, at the lowest address, upward. */
struct RowRun {
  unsigned char* top;
  ptrdiff_t rowStep;
  size_t rows;
  size_t pixels; /* in each row */
  size_t bytesPerPixel;
  /* Stores that bypass the cache, for fills much larger than it, where
     reading each line in before overwriting it would double the traffic. */
  bool stream;
};

/* Where dithered pixels start on the 8x8 matrix, which is laid over the
   picture from its top left: the matrix row of the first row, and the
   matrix column of the first pixel (each taken modulo 8). */
struct DitherPhase {
  size_t row, column;
};

/* The widest store of any set: what ditherStrip may read or write past the
   end of its strips. */
constexpr size_t kStripSlack = 64;

/* Where a set changes how it writes a row, in bytes of the row, so that the
   tests can aim at both sides of each: rows of up to `whole` are written
   whole; copies of one row, of up to `held`, from registers; rows longer
   than `masked`, with stores that leave bytes out; copies longer than
   `library`, by the C library. 0 where the set makes no such change. */
struct RowLimits {
  size_t whole, held, masked, library;
};

struct RowWriters {
  const char* name;
  size_t lanes; /* of the LaneRamp that `colours` takes */
  RowLimits limits;
  /* `count` colours of the ramp, one every `pixelBytes` bytes from `out`,
     in bytes 0..2. With `keep`, a pixel's other bytes keep their values;
     without, a 4-byte pixel gets 0 in byte 3 (a strip of colours). */
  void (*colours)(unsigned char* out, const LaneRamp& ramp, size_t count, size_t pixelBytes, bool keep);
  /* Every pixel of row i gets colours[i]. */
  void (*fillRows)(const RowRun& run, const PackedColour* colours);
  /* Row i gets bytes 0..2 of the pixels from source + i * sourceStep on,
     one every sourcePixelBytes: as many as the rows' pixels have, or 4 for
     wider ones (a strip). */
  void (*copyRows)(const RowRun& run, const unsigned char* source, size_t sourceStep, size_t sourcePixelBytes);

  /* `count` steps of a dithered ramp as two colours each (kernels/patterns.h):
     each channel's value rounded down, and the cut its seven bits below
     leave, one every `pixelBytes` (3 or 4) bytes from base and from cut; a
     4-byte colour gets 0 in byte 3. */
  void (*ditherColours)(unsigned char* base, unsigned char* cut, const DitherRamp& ramp, size_t count,
                        size_t pixelBytes);
  /* `count` pixels of `pixelBytes` (3 or 4), dithered from the colours in
     base and cut by one row of the matrix; all three strips may be read or
     written up to kStripSlack bytes past their end. */
  void (*ditherStrip)(unsigned char* out, const unsigned char* base, const unsigned char* cut, size_t count,
                      size_t pixelBytes, DitherPhase phase);
  /* Row i gets the colours base[i] and cut[i], dithered across the row by
     matrix row phase.row + i. */
  void (*ditherRows)(const RowRun& run, const PackedColour* base, const PackedColour* cut, DitherPhase phase);
};

/* The set for pixels of this many bytes. */
const RowWriters& RowWritersFor(size_t bytesPerPixel);

/* The name of the set RowWritersFor gives 3- and 4-byte pixels. */
const char* RowWritersInUse();

#if defined(QUOREL_TEST_HOOKS)
/* What the test hooks reach: how many sets this processor runs, and which
   of them (0 the plain set, up to one less than that count; -1 the one
   chosen as at load) the fills that follow take for 3- and 4-byte pixels;
   false, and nothing changed, for a set it does not run. */
int RowWriterSets();
bool UseRowWriters(int set);
#endif

extern const RowWriters kPlainRows;
#if defined(QUOREL_X86_ROWS)
extern const RowWriters kSse2Rows, kAvx2Rows, kAvx512Rows;
#endif
#if defined(QUOREL_NEON_ROWS)
extern const RowWriters kNeonRows;
#endif

#endif
