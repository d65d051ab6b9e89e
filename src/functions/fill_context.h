/* fill_context.h: what the plain and the dithered fills share. A fill is a
   checked plan with the row writers for its pixels; it writes its rows in
   memory order, from the rectangle's bottom row up the picture (RowRun), a
   run of rows at a time, and a fill much larger than the cache writes
   around it (stream_threshold.h). Each blend gives its three directions;
   FillInDirection runs the one the plan names. The ways through the rows
   that both blends take are here: the runs of a top-to-bottom fill and the
   bands of a diagonal. */
#ifndef QUOREL_FILL_CONTEXT_H
#define QUOREL_FILL_CONTEXT_H

#include <cstddef>
#include <cstring>

#include "functions/colour_ramps.h"
#include "functions/gradient_plan.h"
#include "functions/rows/row_writers.h"
#include "functions/stream_threshold.h"

/* Rows whose colours a top-to-bottom fill computes at a time. */
constexpr size_t kColourRun = 128;

/* Rows of a band: of a plain diagonal whose whole rectangle's strip does
   not fit on the stack; the least of a dithered diagonal's (which are as
   tall as the rectangle is wide); of the short dithered rows left to right
   that its 8 strips are copied to before the next band's. */
constexpr size_t kBandRows = 64;

/* Dithered rows of up to this many bytes are copied a strip at a time, to
   every 8th row; longer ones 8 rows at a time, each from its strip, in
   memory order (dithered_directions.cpp). */
constexpr size_t kShortRowBytes = 256;

struct Fill {
  const GradientPlan& plan;
  const RowWriters& writers;
  bool stream;  /* its stores bypass the cache */
  size_t pixel; /* bytes of a colour in a strip: 3 for 3-byte pixels, 4 for wider ones */

  /* Row dy of the rectangle. */
  unsigned char* Row(size_t dy) const { return plan.topLeft + static_cast<ptrdiff_t>(dy) * plan.rowStep; }
  /* Rows first, first + every, .. of the rectangle, `rows` of them. */
  RowRun Rows(size_t first, size_t rows, size_t every = 1) const {
    return {Row(first), static_cast<ptrdiff_t>(every) * plan.rowStep, rows, plan.width, plan.bytesPerPixel, stream};
  }
  /* Where row dy of the rectangle starts on the dither matrix, which lies on
     the picture from its top left. */
  DitherPhase Phase(size_t dy) const { return {(plan.top - 1 + dy) & 7, (plan.left - 1) & 7}; }
};

/* The rows of a top-to-bottom fill, from the bottom up, up to kColourRun at
   a time: run(first, rows) makes their colours, one step a row, and writes
   them. */
template <class Run>
void EachColourRun(const Fill& f, Run run) {
  for (size_t end = f.plan.height; end > 0;) {
    const size_t rows = end < kColourRun ? end : kColourRun, first = end - rows;
    run(first, rows);
    end = first;
  }
}

/* A diagonal's bands of `band` rows from the bottom up, the top one what is
   left. Pixel (dx, dy) has step dx + dy of W + H, so row dy is the run of
   steps dy .. dy + W - 1: each row is a window onto strips of colours a row
   and a band long, entry r of each holding step first + r of the band from
   row first. make(first, count) puts steps first .. first + count - 1 into
   the strips' first entries; write(first, rows) writes the band. Between
   bands the strips slide up, so that every colour is computed once: the
   first W - 1 of a band end the next one's. */
template <size_t kStrips, class Make, class Write>
void EachBand(const Fill& f, size_t band, unsigned char* const (&strips)[kStrips], Make make, Write write) {
  const size_t width = f.plan.width;
  size_t first = f.plan.height - band, rows = band;
  make(first, width + band - 1);
  for (;;) {
    write(first, rows);
    if (first == 0) return;
    rows = first < band ? first : band;
    for (unsigned char* strip : strips) std::memmove(strip + rows * f.pixel, strip, (width - 1) * f.pixel);
    first -= rows;
    make(first, rows);
  }
}

/* The three directions of a blend. */
struct Directions {
  void (*topToBottom)(const Fill&);
  void (*leftToRight)(const Fill&);
  void (*diagonal)(const Fill&);
};

extern const Directions kPlainDirections;    /* plain_directions.cpp */
extern const Directions kDitheredDirections; /* dithered_directions.cpp */

/* Fills the plan with the blend, in the direction the plan names. Where
   scratch memory cannot be had, a direction writes nothing, or, where it can
   do without (a streamed plain left to right), the whole blend. */
void FillInDirection(const GradientPlan& plan, const Directions& blend);

#endif
