/* row_writers.h: what the fill asks of its inner loops, the row writers:
   the runs of rows they write, the ramps of colours they take and the table
   of their entries. Every set of row writers (one per instruction set,
   sets.def) fills in the same table; row_sets.h chooses one.

   Each call writes a run of rows, so a row costs no call and each set keeps
   its constants in registers from row to row. Only bytes 0..2 of a pixel
   are written: the bytes after them keep their values. The vector sets take
   pixels of 3 and 4 bytes; wider ones go through the plain set. */
#ifndef QUOREL_ROW_WRITERS_H
#define QUOREL_ROW_WRITERS_H

#include <cstddef>
#include <cstdint>

/* Rows of a rectangle: row i starts at top + i * rowStep. Rows are stored
   bottom-up, so rowStep is negative, and the rows are written from the
   last, at the lowest address, upward: reading or writing rows against the
   address order defeats the hardware prefetcher. */
struct RowRun {
  unsigned char* top;
  ptrdiff_t rowStep;
  size_t rows;
  size_t pixels; /* in each row */
  size_t bytesPerPixel;
  /* Stores that bypass the cache, for fills much larger than it, where
     reading each line in before overwriting it would double the traffic
     (stream_threshold.h). */
  bool stream;
};

/* Where dithered pixels start on the 8x8 matrix, which is laid over the
   picture from its top left: the matrix row of the first row, and the
   matrix column of the first pixel (each taken modulo 8). */
struct DitherPhase {
  size_t row, column;
};

/* ---- The ramps, as the writers take them (functions/colour_ramps.h makes them) ---- */

struct Colour {
  uint8_t blue, green, red;
};

/* A colour as a little-endian word: blue, green, red in bytes 0..2, 0 in byte 3. */
typedef uint32_t PackedColour;

/* The plain ramp from step t. Lane 0 holds step t; a set of k lanes
   (a power of two, at most kMaxLanes) moves lane i on by i steps, a move of
   1, 2, 4 .. steps for each bit of i, all lanes at once, and then every lane
   k steps at a time: the move of 2^j steps is moves[j]. A remainder is kept
   less 2^31 (modulo 2^32), so that a signed comparison, all that SSE2 has,
   orders remainders as the unsigned numbers they are: n may be as large as
   2^32 - 2. Lanes past the ramp's end, never written out, may hold channels
   outside 0..255; each packed colour is still its channels' sum, so the
   lanes before them stay exact. */
constexpr size_t kMaxLanes = 8;
constexpr size_t kMoves = 4; /* of 1, 2, 4 and 8 steps */
struct RampMove {
  uint32_t part[3]; /* |d| * 2^j mod n of each channel */
  uint32_t whole;   /* sign(d) * (|d| * 2^j / n) of each channel in its byte, modulo 2^32 */
};
struct LaneRamp {
  PackedColour colour;   /* step t */
  int32_t remainder[3];  /* |d| * t mod n of each channel, less 2^31 */
  uint32_t unit[3];      /* sign(d) of each channel in its byte */
  uint32_t n;
  RampMove moves[kMoves]; /* those a run of its length takes: none for one colour */
};

/* The dithered ramp, as LaneRamp but in two colours a step: each channel's
   value V = 128 start + floor(128 d t / n) as V >> 7 and V & 127. */
struct DitherMove {
  uint32_t part[3];             /* 128 d 2^j mod n of each channel */
  uint32_t baseWhole, fracWhole; /* floor(128 d 2^j / n) of each channel, split as V is */
};
struct DitherRamp {
  PackedColour base;    /* V >> 7 of each channel at step t */
  PackedColour frac;    /* V & 127 */
  int32_t remainder[3]; /* 128 d t mod n of each channel, less 2^31 */
  uint32_t n;
  DitherMove moves[kMoves];
};

/* ---- The table ---- */

/* The widest store of any set: what ditherStrip may read or write past the
   end of its strips. */
constexpr size_t kStripSlack = 64;

/* Where a set changes how it writes a row, in bytes of the row, so that the
   tests can aim at both sides of each: rows of up to `whole` are written
   whole; copies of one row, of up to `held3` (3-byte pixels) or `held4`,
   from registers; rows longer than `masked`, with stores that leave bytes
   out; copies longer than `library`, by the C library. 0 where the set
   makes no such change. */
struct RowLimits {
  size_t whole, held3, held4, masked, library;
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

  /* `count` steps of a dithered ramp as two colours each (kernels/dither_matrix.h):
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

#endif
